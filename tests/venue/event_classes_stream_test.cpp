// GET "/event-classes/{id}" on a real server over a migrated database: a whole class with its pools,
// nodes, scores and medals in one document, the not-found and malformed-identifier answers.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fmt/format.h>
#include <sqlite3.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

#include "tests/venue_support.hpp"

namespace quorvanel::venue::event_classes_stream_test {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

constexpr auto CLASSES =
    "INSERT INTO event_classes (id, event_id, name, type, category, sub_category, checksum) VALUES"
    " (30, 1, 'Team kumite', 'kumite', 'group', 'male', 'c30'),"
    " (40, 1, 'Other', 'showcase', 'single', 'mixed', 'c40');"
    // Kata class 20: pool k1 with two nodes (one scored), pool k2 empty.
    "INSERT INTO kata_tournaments VALUES ('k1', 20, 1, 0, 'x'), ('k2', 20, 2, 0, 'y');"
    "INSERT INTO kata_brackets (id, kata_tournament_id, type_, athlete_name) VALUES"
    " ('n1', 'k1', 'athlete', 'Ann'), ('n2', 'k1', 'athlete', 'Bea');"
    "INSERT INTO kata_bracket_scores (id, jury, kata_bracket_id, tech, atlh) VALUES"
    " ('s1', 1, 'n1', 7.5, 8.0), ('s2', 2, 'n1', 7.0, 7.5);"
    "INSERT INTO medal_awardees (id, awardee_id, event_class_id, category, type, athlete_name) VALUES"
    " ('m2', 2, 20, 'single', 2, 'Bea'), ('m1', 1, 20, 'single', 1, 'Ann');"
    // Kumite class 10: one pool, one node with a score history.
    "INSERT INTO kumite_tournaments VALUES ('t', 10, 1, 0, 'ck'), ('g', 30, 1, 0, 'cg'), ('o', 40, 1, 0, "
    "'co');"
    "INSERT INTO kumite_brackets (id, kumite_tournament_id, match_num, athlete_name) VALUES ('kb', 't', 1, "
    "'Cy');"
    "INSERT INTO kumite_score_histories (id, kumite_bracket_id, score, time, created_at) VALUES"
    " ('h1', 'kb', 'ippon', 12, '2025-03-01 09:00:00');";

class EventClassRoute : public ::testing::Test {
  protected:
    void SetUp() override {
        venue.db->lock_blocking([](models::Connection& db) {
            test::insert_event_with_classes(db);
            test::exec_or_fail(db, CLASSES);
        });
    }
    std::pair<int, Json> get(const std::string& id) {
        auto res = venue.client()->Get(("/event-classes/" + id).c_str());
        if (!res) return {-1, nullptr};
        EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
        return {res->status, Json::parse(res->body)};
    }

    test::TempDir view;
    test::RunningVenue venue{view.path()};
};

TEST_F(EventClassRoute, a_kata_class_lists_every_pool_with_its_nodes_their_scores_and_the_medals) {
    auto res = venue.client()->Get("/event-classes/20");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200);
    // The class's own keys first, in their order, then the pools and medals.
    EXPECT_TRUE(res->body.starts_with(R"({"id":20,"event_id":1,"name":"Kata","type_":"kata",)")) << res->body;
    auto body = Json::parse(res->body);
    ASSERT_EQ(body["tournaments"].size(), 2u);
    std::map<std::string, Json> pools;
    for (const auto& pool : body["tournaments"]) pools[pool["tournament"]["id"]] = pool["brackets"];
    EXPECT_EQ(pools["k2"], Json::array());
    ASSERT_EQ(pools["k1"].size(), 2u);
    for (const auto& node : pools["k1"]) {
        EXPECT_TRUE(node["team"].is_null());
        EXPECT_EQ(node["scores"].size(), node["id"] == "n1" ? 2u : 0u);
    }
    ASSERT_EQ(body["medals"].size(), 2u);
    EXPECT_EQ(body["medals"][0]["athlete_name"], "Ann");  // gold first
}

TEST_F(EventClassRoute, kumite_classes_carry_score_histories_and_team_kumite_pools_have_no_nodes) {
    auto [status, kumite] = get("10");
    ASSERT_EQ(status, 200);
    ASSERT_EQ(kumite["tournaments"].size(), 1u);
    const auto& node = kumite["tournaments"][0]["brackets"].at(0);
    EXPECT_EQ(node["scores"].at(0)["score"], "ippon");
    EXPECT_FALSE(node.contains("team"));

    auto [team_status, team] = get("30");
    ASSERT_EQ(team_status, 200);
    ASSERT_EQ(team["tournaments"].size(), 1u);
    EXPECT_EQ(team["tournaments"][0]["brackets"], Json::array());
    EXPECT_EQ(team["medals"], Json::array());

    // Any type other than "kumite" is read as kata: its kumite pool is not listed.
    auto [other_status, other] = get("40");
    ASSERT_EQ(other_status, 200);
    EXPECT_EQ(other["tournaments"], Json::array());
}

TEST_F(EventClassRoute, a_missing_class_is_404_and_a_malformed_id_400_without_touching_the_database) {
    auto [status, body] = get("999");
    EXPECT_EQ(status, 404);
    EXPECT_EQ(body, Json({{"message", "Record not found"}}));

    // The database lock is held meanwhile: a request that reached the database would wait for it.
    std::promise<void> release;
    std::promise<void> held;
    std::thread holder([&] {
        venue.db->lock_blocking([&](models::Connection&) {
            held.set_value();
            release.get_future().wait();
        });
    });
    held.get_future().wait();
    for (const std::string id : {"abc", "1.5", "99999999999999999999", "%20"}) {
        auto res = venue.client()->Get(("/event-classes/" + id).c_str());
        ASSERT_TRUE(res) << id;
        EXPECT_EQ(res->status, 400) << id;
        EXPECT_TRUE(res->body.starts_with("Invalid URL: ")) << res->body;
        EXPECT_NE(res->body.find("event_class_id"), std::string::npos);
    }
    release.set_value();
    holder.join();
}

// Holds the database lock on a thread of its own until released: a request that needed the database
// meanwhile would wait for it and time out.
class HeldLock {
  public:
    explicit HeldLock(DbLock& db)
        : holder_([this, &db] {
              db.lock_blocking([this](models::Connection&) {
                  held_.set_value();
                  release_.get_future().wait();
              });
          }) {
        held_.get_future().wait();
    }
    ~HeldLock() {
        release_.set_value();
        holder_.join();
    }

  private:
    std::promise<void> held_;
    std::promise<void> release_;
    std::thread holder_;
};

TEST_F(EventClassRoute, a_committed_write_changes_the_next_answer_and_answers_between_writes_need_no_lock) {
    // A plain statement commits on its own; a command's writes commit when its savepoint is released.
    const std::vector<std::pair<std::string, std::string>> writes = {
        {"UPDATE kata_brackets SET athlete_name = 'Cleo' WHERE id = 'n2'", "Cleo"},
        {"SAVEPOINT command; UPDATE kata_bracket_scores SET tech = 9.25 WHERE id = 's2'; RELEASE command;",
         "9.25"},
    };
    auto client = venue.client();
    client->set_read_timeout(std::chrono::seconds(1));
    for (const auto& [write, shown] : writes) {
        SCOPED_TRACE(write);
        auto before = client->Get("/event-classes/20");
        ASSERT_TRUE(before);
        EXPECT_EQ(before->body.find(shown), std::string::npos);
        venue.db->lock_blocking([&](models::Connection& db) { test::exec_or_fail(db, write); });
        auto after = client->Get("/event-classes/20");
        ASSERT_TRUE(after);
        ASSERT_EQ(after->status, 200);
        EXPECT_NE(after->body.find(shown), std::string::npos) << after->body;

        // Nothing written since: every answer comes without the lock, byte for byte the same.
        HeldLock held(*venue.db);
        for (int i = 0; i < 100; ++i) {
            auto again = client->Get("/event-classes/20");
            ASSERT_TRUE(again) << "request " << i << " waited for the database";
            ASSERT_EQ(again->body, after->body);
        }
    }
}

// Counts the statements the engine starts.
int count_statement(unsigned, void* count, void*, void*) {
    ++*static_cast<int*>(count);
    return 0;
}

TEST(EventClassLoad, reads_a_class_with_the_same_statements_whatever_its_size) {
    std::vector<int> counts;
    for (int nodes : {2, 60}) {
        auto db = test::migrated_db();
        test::insert_event_with_classes(db);
        std::string sql = "INSERT INTO kata_tournaments VALUES ('k1', 20, 1, 0, 'x'), ('k2', 20, 2, 0, 'y');";
        for (int n = 0; n < nodes; ++n) {
            sql += fmt::format(
                "INSERT INTO kata_brackets (id, kata_tournament_id, type_, athlete_name) VALUES"
                " ('n{0}', 'k{1}', 'athlete', 'A{0}');",
                n, 1 + n % 2);
            for (int jury = 1; jury <= 5; ++jury)
                sql += fmt::format(
                    "INSERT INTO kata_bracket_scores (id, jury, kata_bracket_id, tech, atlh) VALUES"
                    " ('s{0}-{1}', {1}, 'n{0}', 7.5, 8.0);",
                    n, jury);
        }
        test::exec_or_fail(db, sql);
        int count = 0;
        sqlite3_trace_v2(db.handle(), SQLITE_TRACE_STMT, count_statement, &count);
        auto data = get_event_class_for_stream(db, 20);
        sqlite3_trace_v2(db.handle(), 0, nullptr, nullptr);
        ASSERT_TRUE(data) << data.error().text;
        const auto& pools = std::get<std::vector<KataStreamTournament>>(data->tournaments);
        ASSERT_EQ(pools.size(), 2u);
        EXPECT_EQ(pools[0].brackets.size() + pools[1].brackets.size(), static_cast<std::size_t>(nodes));
        counts.push_back(count);
    }
    // Inside one read transaction: the class, its medals, the class's teams (a class not of single
    // athletes names its medal winners' teams), its pools, their nodes, the nodes' scores.
    EXPECT_EQ(counts, (std::vector<int>{8, 8}));
}

}  // namespace
}  // namespace quorvanel::venue::event_classes_stream_test
