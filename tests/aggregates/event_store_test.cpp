// Events and event classes through their commands on a migrated database: an event stored with its
// classes and stored again, a class with the pools of its kind, and an event's class list synchronised,
// each write all or nothing.
#include <gtest/gtest.h>

#include "tests/command_support.hpp"

namespace quorvanel::test::event_store_test {
namespace {

using Json = nlohmann::json;

// Sends JSON payloads to the event commands by name and compares their answers, or their error
// texts, with what plain SQL finds in the tables. The two builders give payloads in the shape of
// the answers, so one event can serve as both input and expectation. Tests that store classes save
// their event in the same call, because a class row must name a stored event. Where a call must
// change nothing, a dump taken before it is compared with one taken after.
Json event_json(std::int64_t id, const std::string& name, const std::string& game_rule) {
    return {{"id", id},
            {"name", name},
            {"tournament_system", "referchange"},
            {"game_rule", game_rule},
            {"created_at", "2025-03-01T09:00:00"},
            {"updated_at", nullptr}};
}

Json class_json(std::int64_t id, std::int64_t event_id, const std::string& type = "kumite") {
    return {{"id", id},
            {"event_id", event_id},
            {"name", "Class " + std::to_string(id)},
            {"type_", type},
            {"category", "single"},
            {"sub_category", "senior"},
            {"botb", false},
            {"checksum", "c"},
            {"drawn_at", "2025-03-01T10:00:00"},
            {"referchange_mode", "multiple"},
            {"downloaded_at", "2025-03-01T11:00:00"},
            {"tournament_system", "referchange"}};
}

class EventCommands : public CommandFixture {};

TEST_F(EventCommands, a_new_event_is_stored_with_its_classes_and_a_stored_one_only_takes_its_new_name) {
    EXPECT_EQ(ok("get_events", Json::object()), Json::array());
    auto stored = ok("save_event",
                     {{"event", event_json(7, "Open", "2023")},
                      {"eventClasses", {class_json(70, 7), class_json(71, 7, "kata"), class_json(72, 7)}}});
    EXPECT_EQ(stored, event_json(7, "Open", "2023"));
    EXPECT_EQ(values("SELECT id FROM event_classes WHERE event_id = 7 ORDER BY id"),
              (std::vector<std::string>{"70", "71", "72"}));
    // A new class never carries the draw times it was sent with.
    EXPECT_EQ(count("event_classes", "drawn_at IS NULL AND downloaded_at IS NULL"), 3);

    auto again = event_json(7, "Open 2025", "2026");
    again["tournament_system"] = "other";
    again["updated_at"] = "2025-04-01T00:00:00";
    // The payload differs in name, rule, system and update time, but the answer is the first event
    // with only its name changed: the rule stays 2023 and updated_at stays null.
    auto renamed = ok("save_event", {{"event", again}, {"eventClasses", Json::array()}});
    EXPECT_EQ(renamed, event_json(7, "Open 2025", "2023"));
    EXPECT_EQ(ok("get_event", {{"eventId", 7}}), renamed);
    EXPECT_EQ(ok("get_events", Json::object()), Json::array({renamed}));
}

TEST_F(EventCommands, a_failing_class_leaves_nothing_of_the_call_so_the_same_payload_can_be_retried) {
    ok("save_event", {{"event", event_json(7, "Open", "2023")}, {"eventClasses", {class_json(70, 7)}}});
    const auto before = dump();
    struct Case {
        Json classes;
        std::string error_start;
    };
    // The failing row stands second in each list, after one that is acceptable alone: 71 clashes
    // with its own twin, 72 precedes the stored 70, and 73 precedes a class naming event 99, which
    // does not exist.
    const std::vector<Case> cases = {
        {{class_json(71, 7), class_json(71, 7)}, "UNIQUE constraint failed: event_classes.id"},
        {{class_json(72, 7), class_json(70, 7)}, "UNIQUE constraint failed: event_classes.id"},
        {{class_json(73, 7), class_json(74, 99)}, "FOREIGN KEY constraint failed"},
    };
    for (const auto& c : cases) {
        // The new name goes along in each call, so an equal dump also shows that the event kept
        // its old one.
        auto error =
            refused("save_event", {{"event", event_json(7, "Renamed", "2023")}, {"eventClasses", c.classes}});
        EXPECT_TRUE(error.starts_with(c.error_start)) << error;
        EXPECT_EQ(dump(), before) << c.classes.dump();
    }
    // Mended, the same event and classes go in.
    ok("save_event", {{"event", event_json(7, "Renamed", "2023")}, {"eventClasses", {class_json(71, 7)}}});
    EXPECT_EQ(values("SELECT name FROM events"), std::vector<std::string>{"Renamed"});
}

TEST_F(EventCommands, lookups_refuse_a_missing_row_and_ids_that_are_not_integers) {
    EXPECT_EQ(refused("get_event", {{"eventId", 5}}), "Record not found");
    EXPECT_EQ(refused("get_event_class", {{"eventClassId", 5}}), "Record not found");
    EXPECT_EQ(refused("get_event_class_full_data", {{"eventClassId", 5}}), "Record not found");
    // Neither a string nor a fraction is turned into an integer. Only the argument's name is
    // looked for in the error, not its wording.
    for (const Json& id : {Json("5"), Json(1.5)}) {
        auto error = refused("get_event", {{"eventId", id}});
        EXPECT_NE(error.find("eventId"), std::string::npos) << error;
    }
    EXPECT_EQ(ok("get_event_classes", {{"eventId", 5}}), Json::array());
}

TEST_F(EventCommands, a_class_answers_the_pools_of_its_type_compared_exactly) {
    ok("save_event",
       {{"event", event_json(7, "Open", "2023")},
        {"eventClasses",
         {class_json(70, 7, "kumite"), class_json(71, 7, "Kumite"), class_json(72, 7, "kata")}}});
    // Each class gets a pool in both tables, ku70 and ka70 for class 70, so the id in the answer
    // tells which table was read. The values go in by position and must follow the tables' column
    // order.
    for (int id : {70, 71, 72}) {
        exec("INSERT INTO kumite_tournaments VALUES ('ku" + std::to_string(id) + "', " + std::to_string(id) +
             ", 0, 0, 'a');"
             "INSERT INTO kata_tournaments VALUES ('ka" +
             std::to_string(id) + "', " + std::to_string(id) + ", 1, 1, 'b');");
    }
    // Only the exact text kumite leads to the kumite pools; class 71, with its capital K, is
    // answered from the kata ones.
    const std::vector<std::pair<int, std::string>> cases = {{70, "ku70"}, {71, "ka71"}, {72, "ka72"}};
    for (const auto& [id, pool] : cases) {
        auto answer = ok("get_event_class", {{"eventClassId", id}});
        EXPECT_EQ(answer["id"], id);
        ASSERT_EQ(answer["tournaments"].size(), 1u) << id;
        EXPECT_EQ(answer["tournaments"][0]["id"], pool) << id;
    }
    // Class 72 still has ku72 in the other table, so the empty list shows that the answer does not
    // fall back to it.
    exec("DELETE FROM kata_tournaments");
    EXPECT_EQ(ok("get_event_class", {{"eventClassId", 72}})["tournaments"], Json::array());
}

TEST_F(EventCommands, sync_adds_under_the_event_then_deletes_only_its_own_listed_classes) {
    ok("save_event",
       {{"event", event_json(7, "Open", "2023")}, {"eventClasses", {class_json(70, 7), class_json(71, 7)}}});
    ok("save_event", {{"event", event_json(8, "Cup", "2023")}, {"eventClasses", {class_json(80, 8)}}});

    // Class 72 names event 8 in its own JSON but is stored under 7, as the eventId argument
    // decides. Of the ids to delete only 70 goes: 80 belongs to event 8 and 999 matches no row,
    // and neither makes the call fail.
    EXPECT_EQ(ok("sync_event_classes", {{"eventId", 7},
                                        {"eventClassesToAdd", {class_json(72, 8)}},
                                        {"eventClassesToDelete", {70, 80, 999}}}),
              nullptr);
    EXPECT_EQ(values("SELECT id || ':' || event_id FROM event_classes ORDER BY id"),
              (std::vector<std::string>{"71:7", "72:7", "80:8"}));

    // A failing addition deletes nothing and keeps none of the additions before it.
    const auto before = dump();
    auto error = refused("sync_event_classes", {{"eventId", 7},
                                                {"eventClassesToAdd", {class_json(73, 7), class_json(71, 7)}},
                                                {"eventClassesToDelete", {72}}});
    EXPECT_TRUE(error.starts_with("UNIQUE constraint failed")) << error;
    EXPECT_EQ(dump(), before);
    // The class names the stored event 7, yet the call fails on the missing 99, since eventId
    // replaces the class's own.
    EXPECT_TRUE(refused("sync_event_classes", {{"eventId", 99},
                                               {"eventClassesToAdd", {class_json(74, 7)}},
                                               {"eventClassesToDelete", Json::array()}})
                    .starts_with("FOREIGN KEY constraint failed"));
    EXPECT_EQ(dump(), before);
    // With nothing to add, no new row refers to event 99 and the call succeeds; 71 belongs to
    // event 7, so it stays.
    EXPECT_EQ(ok("sync_event_classes",
                 {{"eventId", 99}, {"eventClassesToAdd", Json::array()}, {"eventClassesToDelete", {71}}}),
              nullptr);
    EXPECT_EQ(dump(), before);
}

}  // namespace
}  // namespace quorvanel::test::event_store_test
