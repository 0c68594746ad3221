// Date-times in a leap second stored through the commands and read back by every command that lists or
// loads their rows: an event sent with one, and a draw drawn in one beside classes without. What the
// desk takes in, it answers again, and one class's time never hides the others.
#include <gtest/gtest.h>

#include "tests/command_support.hpp"
#include "tests/draw_fixtures.hpp"

namespace quorvanel::test::stored_times_test {
namespace {

using Json = nlohmann::json;

Json event_json(const std::string& created_at, const Json& updated_at) {
    return {{"id", 1},
            {"name", "Open"},
            {"tournament_system", "referchange"},
            {"game_rule", "2023"},
            {"created_at", created_at},
            {"updated_at", updated_at}};
}

class StoredTimes : public CommandFixture {
  protected:
    // Event 1 with a kumite class (10) and a kata class (20), neither drawn yet.
    Json save_event(const Json& event) {
        return ok("save_event", {{"event", event},
                                 {"eventClasses",
                                  {Json::parse(models::write_json(class_record(10, "kumite"))),
                                   Json::parse(models::write_json(class_record(20, "kata")))}}});
    }
};

TEST_F(StoredTimes, an_event_sent_in_a_leap_second_is_stored_and_answered_as_sent) {
    const auto event = event_json("2016-12-31T23:59:60", "2016-12-31T23:59:60.250");
    EXPECT_EQ(save_event(event), event);
    EXPECT_EQ(query("SELECT created_at, updated_at FROM events"),
              (Rows{{"2016-12-31 23:59:60", "2016-12-31 23:59:60.250"}}));
    EXPECT_EQ(ok("get_event", {{"eventId", 1}}), event);
    EXPECT_EQ(ok("get_events", Json::object()), Json::array({event}));
    EXPECT_EQ(ok("get_event_classes", {{"eventId", 1}}).size(), 2u);
}

TEST_F(StoredTimes, a_draw_in_a_leap_second_reads_back_and_the_other_classes_stay_listed) {
    save_event(event_json("2016-12-31T12:00:00", nullptr));
    auto drawn = class_record(10, "kumite");
    drawn.drawn_at = models::DateTime{2016, 12, 31, 23, 59, 60, 0};
    EXPECT_EQ(ok("save_event_class_brackets",
                 {{"data",
                   draw_json(drawn, "Kumite", std::vector{kumite_pool("p0", 10, 0, 2, 1)}, std::nullopt, {})},
                  {"overwrite", false}}),
              nullptr);
    EXPECT_EQ(values("SELECT drawn_at FROM event_classes WHERE id = 10"),
              std::vector<std::string>{"2016-12-31 23:59:60"});
    // The download stamps its own time; one in a leap second with every figure of a fraction reads too.
    exec("UPDATE event_classes SET downloaded_at = '2016-12-31 23:59:60.123456789' WHERE id = 20");

    auto listed = ok("get_event_classes", {{"eventId", 1}});
    ASSERT_EQ(listed.size(), 2u) << listed;
    EXPECT_EQ(listed[0]["id"], 10);
    EXPECT_EQ(listed[0]["drawn_at"], "2016-12-31T23:59:60");
    EXPECT_EQ(listed[1]["id"], 20);
    EXPECT_EQ(listed[1]["downloaded_at"], "2016-12-31T23:59:60.123456789");

    auto one = ok("get_event_class", {{"eventClassId", 10}});
    EXPECT_EQ(one["drawn_at"], "2016-12-31T23:59:60");
    EXPECT_EQ(one["tournaments"].size(), 1u) << one;
    auto full = ok("get_event_class_full_data", {{"eventClassId", 10}});
    EXPECT_EQ(full["type"], "Kumite") << full;
    EXPECT_EQ(full["tournaments"].size(), 1u) << full;
}

}  // namespace
}  // namespace quorvanel::test::stored_times_test
