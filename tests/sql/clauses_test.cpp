// The named WHERE clauses and joins against the texts they must produce, and each run on the migrated
// schema: a text that reads right but does not prepare fails as surely as one that differs.
#include "models/sql/clauses.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "tests/query_support.hpp"

namespace quorvanel::models::clauses_test {
namespace {

// One row drives two checks: the clause written alone is compared with condition and values, and
// the clause written after a FROM is prepared. A row sets exactly one of table and join and leaves
// the other null, because the loop reads table only when join is null.
struct WhereCase {
    // The name appears only in failure messages and is not compared with the function the row
    // calls, so a row copied from another needs its name changed by hand.
    const char* name;
    // A std::function is needed because some rows capture the lists declared in the test, which a
    // plain function pointer can't carry. The loop calls it twice for a row, on two different Sql
    // objects, so it must write the same text and values both times.
    std::function<void(Sql&)> write;
    // The name is given bare; the loop passes it through ident(), which adds the backticks.
    const char* table;      // the FROM table, or
    // Names such as `bracket_parent`, `bracket_grandparent` and, for bracket clauses,
    // `kata_tournaments` exist only once the join has brought them in; with the bracket table
    // alone after FROM, such a clause would not prepare. A plain pointer is enough, as the join
    // writers take nothing but the Sql.
    void (*join)(Sql&);     // the FROM join the clause's aliases need
    // The text keeps the outer parentheses the writers produce. Two terms read ((a) AND (b)), and
    // a third wraps what came before: (((a) AND (b)) AND (c)). The comparison is on the exact
    // string, so a change in nesting or in the order of terms fails even where the meaning stays
    // the same.
    const char* condition;  // the text after " WHERE "
    // The values stand in the order of the ? marks, one for each mark, in the type the clause
    // binds: event class ids are 64-bit, while pools, match numbers and team ids are 32-bit.
    std::vector<BoundValue> values;
};

// The text check catches a clause that changed, and the prepare check catches a table or column
// the schema lacks, even if the same mistake was copied into the expected text. A new clause is
// covered only once it has its own row here.
TEST(Clauses, every_named_where_clause_writes_its_text_and_values_and_prepares) {
    // Two entries make the separator visible: the list becomes IN (?, ?) and binds "a" and then
    // "b". The rows capture this vector by reference, so it has to be declared before the table
    // and outlive it.
    const std::vector<std::string> texts{"a", "b"};
    // The same two-entry list in 32-bit form, for pools and team ids. In the rows that also take a
    // class, the class is bound first, so the values run 7, 1, 2.
    const std::vector<std::int32_t> numbers{1, 2};
    // Some rows expect identical text, such as the _for_lookup and _for_medals ones; each is a
    // separate function and is pinned separately. Match ranges leave out the lower end and include
    // the upper, so 4 and 5 select match 5 alone. The pool winner rows split the pools without
    // overlap: with 4, "below" takes pools under 4 and "from" takes 4 and up. A final loser is a
    // bracket whose parent is a root and whose athlete or team differs from the parent's. In SQL a
    // comparison with NULL is not true, so an undecided parent yields no loser.
    const std::vector<WhereCase> cases = {
        {"write_where_kata_bracket_id",
         [&](Sql& s) { write_where_kata_bracket_id(s, "v0"); },
         "kata_brackets",
         nullptr,
         R"((`kata_brackets`.`id` = ?))",
         {text_value("v0")}},
        {"write_where_kata_bracket_id_for_lookup",
         [&](Sql& s) { write_where_kata_bracket_id_for_lookup(s, "v0"); },
         "kata_brackets",
         nullptr,
         R"((`kata_brackets`.`id` = ?))",
         {text_value("v0")}},
        {"write_where_kata_bracket_id_for_participant_update",
         [&](Sql& s) { write_where_kata_bracket_id_for_participant_update(s, "v0"); },
         "kata_brackets",
         nullptr,
         R"((`kata_brackets`.`id` = ?))",
         {text_value("v0")}},
        {"write_where_kata_bracket_of_tournament_and_id",
         [&](Sql& s) { write_where_kata_bracket_of_tournament_and_id(s, "v0", "v1"); },
         "kata_brackets",
         nullptr,
         R"(((`kata_brackets`.`kata_tournament_id` = ?) AND (`kata_brackets`.`id` = ?)))",
         {text_value("v0"), text_value("v1")}},
        {"write_where_kata_brackets_of_tournament",
         [&](Sql& s) { write_where_kata_brackets_of_tournament(s, "v0"); },
         "kata_brackets",
         nullptr,
         R"((`kata_brackets`.`kata_tournament_id` = ?))",
         {text_value("v0")}},
        {"write_where_kata_bracket_of_tournament_and_match_num",
         [&](Sql& s) { write_where_kata_bracket_of_tournament_and_match_num(s, "v0", 4); },
         "kata_brackets",
         nullptr,
         R"(((`kata_brackets`.`kata_tournament_id` = ?) AND (`kata_brackets`.`match_num` = ?)))",
         {text_value("v0"), int32_value(4)}},
        {"write_where_kata_brackets_in_match_range",
         [&](Sql& s) { write_where_kata_brackets_in_match_range(s, "v0", 4, 5); },
         "kata_brackets",
         nullptr,
         R"((((`kata_brackets`.`kata_tournament_id` = ?) AND (`kata_brackets`.`match_num` > ?)) AND (`kata_brackets`.`match_num` <= ?)))",
         {text_value("v0"), int32_value(4), int32_value(5)}},
        {"write_where_kata_tournament_root",
         [&](Sql& s) { write_where_kata_tournament_root(s, "v0"); },
         "kata_brackets",
         nullptr,
         R"(((`kata_brackets`.`kata_tournament_id` = ?) AND (`kata_brackets`.`parent_id` IS NULL)))",
         {text_value("v0")}},
        {"write_where_root_kata_bracket_of_tournament",
         [&](Sql& s) { write_where_root_kata_bracket_of_tournament(s, "v0"); },
         "kata_brackets",
         nullptr,
         R"(((`kata_brackets`.`parent_id` IS NULL) AND (`kata_brackets`.`kata_tournament_id` = ?)))",
         {text_value("v0")}},
        {"write_where_kata_brackets_with_parent_in",
         [&](Sql& s) { write_where_kata_brackets_with_parent_in(s, texts); },
         "kata_brackets",
         nullptr,
         R"((`kata_brackets`.`parent_id` IN (?, ?)))",
         {text_value("a"), text_value("b")}},
        {"write_where_kata_bracket_sibling",
         [&](Sql& s) { write_where_kata_bracket_sibling(s, "v0", std::optional<std::string>("p1")); },
         "kata_brackets",
         nullptr,
         R"(((`kata_brackets`.`id` IS NOT ?) AND (`kata_brackets`.`parent_id` = ?)))",
         {text_value("v0"), text_value("p1")}},
        {"write_where_kata_final_loser",
         [&](Sql& s) { write_where_kata_final_loser(s, "v0"); },
         nullptr,
         write_join_kata_brackets_parent,
         R"((((`kata_brackets`.`kata_tournament_id` = ?) AND (`bracket_parent`.`athlete_id` != `kata_brackets`.`athlete_id`)) AND (`bracket_parent`.`parent_id` IS NULL)))",
         {text_value("v0")}},
        {"write_where_kata_semifinal_loser_of_pool",
         [&](Sql& s) { write_where_kata_semifinal_loser_of_pool(s, std::int64_t{7}, 4); },
         nullptr,
         write_join_kata_brackets_parent_left_of_grandparent,
         R"(((((`kata_tournaments`.`event_class_id` = ?) AND (`kata_tournaments`.`pool` = ?)) AND (`bracket_parent`.`athlete_id` != `kata_brackets`.`athlete_id`)) AND (`bracket_grandparent`.`parent_id` IS NULL)))",
         {int64_value(7), int32_value(4)}},
        {"write_where_kata_pool_winners_below",
         [&](Sql& s) { write_where_kata_pool_winners_below(s, std::int64_t{7}, 4); },
         nullptr,
         write_join_kata_brackets_tournament,
         R"(((((`kata_tournaments`.`event_class_id` = ?) AND (`kata_tournaments`.`pool` < ?)) AND (`kata_brackets`.`parent_id` IS NULL)) AND ((`kata_brackets`.`athlete_id` IS NOT NULL) OR (`kata_brackets`.`contingent_team_id` IS NOT NULL))))",
         {int64_value(7), int32_value(4)}},
        {"write_where_kata_pool_winners_from",
         [&](Sql& s) { write_where_kata_pool_winners_from(s, std::int64_t{7}, 4); },
         nullptr,
         write_join_kata_brackets_tournament,
         R"(((((`kata_tournaments`.`event_class_id` = ?) AND (`kata_tournaments`.`pool` >= ?)) AND (`kata_brackets`.`parent_id` IS NULL)) AND ((`kata_brackets`.`athlete_id` IS NOT NULL) OR (`kata_brackets`.`contingent_team_id` IS NOT NULL))))",
         {int64_value(7), int32_value(4)}},
        {"write_where_kumite_bracket_id",
         [&](Sql& s) { write_where_kumite_bracket_id(s, "v0"); },
         "kumite_brackets",
         nullptr,
         R"((`kumite_brackets`.`id` = ?))",
         {text_value("v0")}},
        {"write_where_kumite_bracket_id_for_lookup",
         [&](Sql& s) { write_where_kumite_bracket_id_for_lookup(s, "v0"); },
         "kumite_brackets",
         nullptr,
         R"((`kumite_brackets`.`id` = ?))",
         {text_value("v0")}},
        {"write_where_kumite_bracket_id_for_participant_update",
         [&](Sql& s) { write_where_kumite_bracket_id_for_participant_update(s, "v0"); },
         "kumite_brackets",
         nullptr,
         R"((`kumite_brackets`.`id` = ?))",
         {text_value("v0")}},
        {"write_where_kumite_bracket_of_tournament_and_id",
         [&](Sql& s) { write_where_kumite_bracket_of_tournament_and_id(s, "v0", "v1"); },
         "kumite_brackets",
         nullptr,
         R"(((`kumite_brackets`.`kumite_tournament_id` = ?) AND (`kumite_brackets`.`id` = ?)))",
         {text_value("v0"), text_value("v1")}},
        {"write_where_kumite_brackets_of_tournament",
         [&](Sql& s) { write_where_kumite_brackets_of_tournament(s, "v0"); },
         "kumite_brackets",
         nullptr,
         R"((`kumite_brackets`.`kumite_tournament_id` = ?))",
         {text_value("v0")}},
        {"write_where_kumite_bracket_of_tournament_and_match_num",
         [&](Sql& s) { write_where_kumite_bracket_of_tournament_and_match_num(s, "v0", 4); },
         "kumite_brackets",
         nullptr,
         R"(((`kumite_brackets`.`kumite_tournament_id` = ?) AND (`kumite_brackets`.`match_num` = ?)))",
         {text_value("v0"), int32_value(4)}},
        {"write_where_kumite_brackets_in_match_range",
         [&](Sql& s) { write_where_kumite_brackets_in_match_range(s, "v0", 4, 5); },
         "kumite_brackets",
         nullptr,
         R"((((`kumite_brackets`.`kumite_tournament_id` = ?) AND (`kumite_brackets`.`match_num` > ?)) AND (`kumite_brackets`.`match_num` <= ?)))",
         {text_value("v0"), int32_value(4), int32_value(5)}},
        {"write_where_kumite_tournament_root",
         [&](Sql& s) { write_where_kumite_tournament_root(s, "v0"); },
         "kumite_brackets",
         nullptr,
         R"(((`kumite_brackets`.`kumite_tournament_id` = ?) AND (`kumite_brackets`.`parent_id` IS NULL)))",
         {text_value("v0")}},
        {"write_where_root_kumite_bracket_of_tournament",
         [&](Sql& s) { write_where_root_kumite_bracket_of_tournament(s, "v0"); },
         "kumite_brackets",
         nullptr,
         R"(((`kumite_brackets`.`parent_id` IS NULL) AND (`kumite_brackets`.`kumite_tournament_id` = ?)))",
         {text_value("v0")}},
        {"write_where_kumite_brackets_with_parent_in",
         [&](Sql& s) { write_where_kumite_brackets_with_parent_in(s, texts); },
         "kumite_brackets",
         nullptr,
         R"((`kumite_brackets`.`parent_id` IN (?, ?)))",
         {text_value("a"), text_value("b")}},
        {"write_where_kumite_bracket_sibling",
         [&](Sql& s) { write_where_kumite_bracket_sibling(s, "v0", std::optional<std::string>("p1")); },
         "kumite_brackets",
         nullptr,
         R"(((`kumite_brackets`.`id` IS NOT ?) AND (`kumite_brackets`.`parent_id` = ?)))",
         {text_value("v0"), text_value("p1")}},
        {"write_where_kumite_final_loser",
         [&](Sql& s) { write_where_kumite_final_loser(s, "v0"); },
         nullptr,
         write_join_kumite_brackets_parent,
         R"((((`kumite_brackets`.`kumite_tournament_id` = ?) AND (`bracket_parent`.`athlete_id` != `kumite_brackets`.`athlete_id`)) AND (`bracket_parent`.`parent_id` IS NULL)))",
         {text_value("v0")}},
        {"write_where_kumite_semifinal_loser_of_pool",
         [&](Sql& s) { write_where_kumite_semifinal_loser_of_pool(s, std::int64_t{7}, 4); },
         nullptr,
         write_join_kumite_brackets_parent_left_of_grandparent,
         R"(((((`kumite_tournaments`.`event_class_id` = ?) AND (`kumite_tournaments`.`pool` = ?)) AND (`bracket_parent`.`athlete_id` != `kumite_brackets`.`athlete_id`)) AND (`bracket_grandparent`.`parent_id` IS NULL)))",
         {int64_value(7), int32_value(4)}},
        {"write_where_kumite_pool_winners_below",
         [&](Sql& s) { write_where_kumite_pool_winners_below(s, std::int64_t{7}, 4); },
         nullptr,
         write_join_kumite_brackets_tournament,
         R"(((((`kumite_tournaments`.`event_class_id` = ?) AND (`kumite_tournaments`.`pool` < ?)) AND (`kumite_brackets`.`parent_id` IS NULL)) AND (`kumite_brackets`.`athlete_id` IS NOT NULL)))",
         {int64_value(7), int32_value(4)}},
        {"write_where_kumite_pool_winners_from",
         [&](Sql& s) { write_where_kumite_pool_winners_from(s, std::int64_t{7}, 4); },
         nullptr,
         write_join_kumite_brackets_tournament,
         R"(((((`kumite_tournaments`.`event_class_id` = ?) AND (`kumite_tournaments`.`pool` >= ?)) AND (`kumite_brackets`.`parent_id` IS NULL)) AND (`kumite_brackets`.`athlete_id` IS NOT NULL)))",
         {int64_value(7), int32_value(4)}},
        {"write_where_kumite_group_bracket_id",
         [&](Sql& s) { write_where_kumite_group_bracket_id(s, "v0"); },
         "kumite_group_brackets",
         nullptr,
         R"((`kumite_group_brackets`.`id` = ?))",
         {text_value("v0")}},
        {"write_where_kumite_group_bracket_id_for_lookup",
         [&](Sql& s) { write_where_kumite_group_bracket_id_for_lookup(s, "v0"); },
         "kumite_group_brackets",
         nullptr,
         R"((`kumite_group_brackets`.`id` = ?))",
         {text_value("v0")}},
        {"write_where_kumite_group_bracket_id_for_team_update",
         [&](Sql& s) { write_where_kumite_group_bracket_id_for_team_update(s, "v0"); },
         "kumite_group_brackets",
         nullptr,
         R"((`kumite_group_brackets`.`id` = ?))",
         {text_value("v0")}},
        {"write_where_kumite_group_bracket_of_tournament_and_id",
         [&](Sql& s) { write_where_kumite_group_bracket_of_tournament_and_id(s, "v0", "v1"); },
         "kumite_group_brackets",
         nullptr,
         R"(((`kumite_group_brackets`.`kumite_tournament_id` = ?) AND (`kumite_group_brackets`.`id` = ?)))",
         {text_value("v0"), text_value("v1")}},
        {"write_where_kumite_group_brackets_of_tournament",
         [&](Sql& s) { write_where_kumite_group_brackets_of_tournament(s, "v0"); },
         "kumite_group_brackets",
         nullptr,
         R"((`kumite_group_brackets`.`kumite_tournament_id` = ?))",
         {text_value("v0")}},
        {"write_where_kumite_group_bracket_of_tournament_and_match_num",
         [&](Sql& s) { write_where_kumite_group_bracket_of_tournament_and_match_num(s, "v0", 4); },
         "kumite_group_brackets",
         nullptr,
         R"(((`kumite_group_brackets`.`kumite_tournament_id` = ?) AND (`kumite_group_brackets`.`match_num` = ?)))",
         {text_value("v0"), int32_value(4)}},
        {"write_where_kumite_group_brackets_in_match_range",
         [&](Sql& s) { write_where_kumite_group_brackets_in_match_range(s, "v0", 4, 5); },
         "kumite_group_brackets",
         nullptr,
         R"((((`kumite_group_brackets`.`kumite_tournament_id` = ?) AND (`kumite_group_brackets`.`match_num` > ?)) AND (`kumite_group_brackets`.`match_num` <= ?)))",
         {text_value("v0"), int32_value(4), int32_value(5)}},
        {"write_where_kumite_group_tournament_root",
         [&](Sql& s) { write_where_kumite_group_tournament_root(s, "v0"); },
         "kumite_group_brackets",
         nullptr,
         R"(((`kumite_group_brackets`.`kumite_tournament_id` = ?) AND (`kumite_group_brackets`.`parent_id` IS NULL)))",
         {text_value("v0")}},
        {"write_where_kumite_group_brackets_with_parent_in",
         [&](Sql& s) { write_where_kumite_group_brackets_with_parent_in(s, texts); },
         "kumite_group_brackets",
         nullptr,
         R"((`kumite_group_brackets`.`parent_id` IN (?, ?)))",
         {text_value("a"), text_value("b")}},
        {"write_where_kumite_group_bracket_sibling",
         [&](Sql& s) { write_where_kumite_group_bracket_sibling(s, "v0", std::optional<std::string>("p1")); },
         "kumite_group_brackets",
         nullptr,
         R"(((`kumite_group_brackets`.`id` IS NOT ?) AND (`kumite_group_brackets`.`parent_id` = ?)))",
         {text_value("v0"), text_value("p1")}},
        {"write_where_kumite_group_final_loser",
         [&](Sql& s) { write_where_kumite_group_final_loser(s, "v0"); },
         nullptr,
         write_join_kumite_group_brackets_parent,
         R"((((`kumite_group_brackets`.`kumite_tournament_id` = ?) AND (`bracket_parent`.`team_id` != `kumite_group_brackets`.`team_id`)) AND (`bracket_parent`.`parent_id` IS NULL)))",
         {text_value("v0")}},
        {"write_where_kumite_group_semifinal_loser_of_pool",
         [&](Sql& s) { write_where_kumite_group_semifinal_loser_of_pool(s, std::int64_t{7}, 4); },
         nullptr,
         write_join_kumite_group_brackets_parent_left_of_grandparent,
         R"(((((`kumite_tournaments`.`event_class_id` = ?) AND (`kumite_tournaments`.`pool` = ?)) AND (`bracket_parent`.`team_id` != `kumite_group_brackets`.`team_id`)) AND (`bracket_grandparent`.`parent_id` IS NULL)))",
         {int64_value(7), int32_value(4)}},
        {"write_where_kumite_group_pool_winners_below",
         [&](Sql& s) { write_where_kumite_group_pool_winners_below(s, std::int64_t{7}, 4); },
         nullptr,
         write_join_kumite_group_brackets_tournament,
         R"(((((`kumite_tournaments`.`event_class_id` = ?) AND (`kumite_tournaments`.`pool` < ?)) AND (`kumite_group_brackets`.`parent_id` IS NULL)) AND (`kumite_group_brackets`.`team_id` IS NOT NULL)))",
         {int64_value(7), int32_value(4)}},
        {"write_where_kumite_group_pool_winners_from",
         [&](Sql& s) { write_where_kumite_group_pool_winners_from(s, std::int64_t{7}, 4); },
         nullptr,
         write_join_kumite_group_brackets_tournament,
         R"(((((`kumite_tournaments`.`event_class_id` = ?) AND (`kumite_tournaments`.`pool` >= ?)) AND (`kumite_group_brackets`.`parent_id` IS NULL)) AND (`kumite_group_brackets`.`team_id` IS NOT NULL)))",
         {int64_value(7), int32_value(4)}},
        {"write_where_kumite_group_match_id",
         [&](Sql& s) { write_where_kumite_group_match_id(s, "v0"); },
         "kumite_group_matches",
         nullptr,
         R"((`kumite_group_matches`.`id` = ?))",
         {text_value("v0")}},
        {"write_where_kumite_group_matches_of_bracket",
         [&](Sql& s) { write_where_kumite_group_matches_of_bracket(s, "v0"); },
         "kumite_group_matches",
         nullptr,
         R"((`kumite_group_matches`.`kumite_group_bracket_id` = ?))",
         {text_value("v0")}},
        {"write_where_kumite_group_matches_after_match_num",
         [&](Sql& s) { write_where_kumite_group_matches_after_match_num(s, "v0", 4); },
         "kumite_group_matches",
         nullptr,
         R"(((`kumite_group_matches`.`kumite_group_bracket_id` = ?) AND (`kumite_group_matches`.`match_num` > ?)))",
         {text_value("v0"), int32_value(4)}},
        {"write_where_kumite_group_match_of_side",
         [&](Sql& s) { write_where_kumite_group_match_of_side(s, "v0"); },
         "kumite_group_matches",
         nullptr,
         R"(((`kumite_group_matches`.`lft_side_id` = ?) OR (`kumite_group_matches`.`rgt_side_id` = ?)))",
         {text_value("v0"), text_value("v0")}},
        {"write_where_kumite_group_side_id",
         [&](Sql& s) { write_where_kumite_group_side_id(s, "v0"); },
         "kumite_group_sides",
         nullptr,
         R"((`kumite_group_sides`.`id` = ?))",
         {text_value("v0")}},
        {"write_where_kumite_group_score_id",
         [&](Sql& s) { write_where_kumite_group_score_id(s, "v0"); },
         "kumite_group_scores",
         nullptr,
         R"((`kumite_group_scores`.`id` = ?))",
         {text_value("v0")}},
        {"write_where_kumite_group_scores_of_sides_in",
         [&](Sql& s) { write_where_kumite_group_scores_of_sides_in(s, texts); },
         "kumite_group_scores",
         nullptr,
         R"((`kumite_group_scores`.`kumite_group_side_id` IN (?, ?)))",
         {text_value("a"), text_value("b")}},
        {"write_where_kata_bracket_score_id",
         [&](Sql& s) { write_where_kata_bracket_score_id(s, "v0"); },
         "kata_bracket_scores",
         nullptr,
         R"((`kata_bracket_scores`.`id` = ?))",
         {text_value("v0")}},
        {"write_where_kata_bracket_scores_of_bracket",
         [&](Sql& s) { write_where_kata_bracket_scores_of_bracket(s, "v0"); },
         "kata_bracket_scores",
         nullptr,
         R"((`kata_bracket_scores`.`kata_bracket_id` = ?))",
         {text_value("v0")}},
        {"write_where_kata_bracket_score_of_bracket_and_jury",
         [&](Sql& s) { write_where_kata_bracket_score_of_bracket_and_jury(s, "v0", 4); },
         "kata_bracket_scores",
         nullptr,
         R"(((`kata_bracket_scores`.`kata_bracket_id` = ?) AND (`kata_bracket_scores`.`jury` = ?)))",
         {text_value("v0"), int32_value(4)}},
        {"write_where_kumite_score_history_id",
         [&](Sql& s) { write_where_kumite_score_history_id(s, "v0"); },
         "kumite_score_histories",
         nullptr,
         R"((`kumite_score_histories`.`id` = ?))",
         {text_value("v0")}},
        {"write_where_kumite_score_histories_of_bracket",
         [&](Sql& s) { write_where_kumite_score_histories_of_bracket(s, "v0"); },
         "kumite_score_histories",
         nullptr,
         R"((`kumite_score_histories`.`kumite_bracket_id` = ?))",
         {text_value("v0")}},
        {"write_where_kata_tournament_id",
         [&](Sql& s) { write_where_kata_tournament_id(s, "v0"); },
         "kata_tournaments",
         nullptr,
         R"((`kata_tournaments`.`id` = ?))",
         {text_value("v0")}},
        {"write_where_kata_tournaments_of_event_class",
         [&](Sql& s) { write_where_kata_tournaments_of_event_class(s, std::int64_t{7}); },
         "kata_tournaments",
         nullptr,
         R"((`kata_tournaments`.`event_class_id` = ?))",
         {int64_value(7)}},
        {"write_where_kata_tournaments_of_event_class_for_medals",
         [&](Sql& s) { write_where_kata_tournaments_of_event_class_for_medals(s, std::int64_t{7}); },
         "kata_tournaments",
         nullptr,
         R"((`kata_tournaments`.`event_class_id` = ?))",
         {int64_value(7)}},
        {"write_where_kata_tournament_of_class_and_pool",
         [&](Sql& s) { write_where_kata_tournament_of_class_and_pool(s, std::int64_t{7}, 4); },
         "kata_tournaments",
         nullptr,
         R"(((`kata_tournaments`.`event_class_id` = ?) AND (`kata_tournaments`.`pool` = ?)))",
         {int64_value(7), int32_value(4)}},
        {"write_where_kata_tournament_of_class_and_pool_for_lookup",
         [&](Sql& s) { write_where_kata_tournament_of_class_and_pool_for_lookup(s, std::int64_t{7}, 4); },
         "kata_tournaments",
         nullptr,
         R"(((`kata_tournaments`.`event_class_id` = ?) AND (`kata_tournaments`.`pool` = ?)))",
         {int64_value(7), int32_value(4)}},
        {"write_where_kata_tournament_of_pool_and_class",
         [&](Sql& s) { write_where_kata_tournament_of_pool_and_class(s, 3, std::int64_t{8}); },
         "kata_tournaments",
         nullptr,
         R"(((`kata_tournaments`.`pool` = ?) AND (`kata_tournaments`.`event_class_id` = ?)))",
         {int32_value(3), int64_value(8)}},
        {"write_where_kata_tournaments_of_class_in_pools",
         [&](Sql& s) { write_where_kata_tournaments_of_class_in_pools(s, std::int64_t{7}, numbers); },
         "kata_tournaments",
         nullptr,
         R"(((`kata_tournaments`.`event_class_id` = ?) AND (`kata_tournaments`.`pool` IN (?, ?))))",
         {int64_value(7), int32_value(1), int32_value(2)}},
        {"write_where_kumite_tournament_id",
         [&](Sql& s) { write_where_kumite_tournament_id(s, "v0"); },
         "kumite_tournaments",
         nullptr,
         R"((`kumite_tournaments`.`id` = ?))",
         {text_value("v0")}},
        {"write_where_kumite_tournaments_of_event_class",
         [&](Sql& s) { write_where_kumite_tournaments_of_event_class(s, std::int64_t{7}); },
         "kumite_tournaments",
         nullptr,
         R"((`kumite_tournaments`.`event_class_id` = ?))",
         {int64_value(7)}},
        {"write_where_kumite_tournaments_of_event_class_for_medals",
         [&](Sql& s) { write_where_kumite_tournaments_of_event_class_for_medals(s, std::int64_t{7}); },
         "kumite_tournaments",
         nullptr,
         R"((`kumite_tournaments`.`event_class_id` = ?))",
         {int64_value(7)}},
        {"write_where_kumite_tournament_of_class_and_pool",
         [&](Sql& s) { write_where_kumite_tournament_of_class_and_pool(s, std::int64_t{7}, 4); },
         "kumite_tournaments",
         nullptr,
         R"(((`kumite_tournaments`.`event_class_id` = ?) AND (`kumite_tournaments`.`pool` = ?)))",
         {int64_value(7), int32_value(4)}},
        {"write_where_kumite_tournament_of_class_and_pool_for_lookup",
         [&](Sql& s) { write_where_kumite_tournament_of_class_and_pool_for_lookup(s, std::int64_t{7}, 4); },
         "kumite_tournaments",
         nullptr,
         R"(((`kumite_tournaments`.`event_class_id` = ?) AND (`kumite_tournaments`.`pool` = ?)))",
         {int64_value(7), int32_value(4)}},
        {"write_where_kumite_tournament_of_pool_and_class",
         [&](Sql& s) { write_where_kumite_tournament_of_pool_and_class(s, 3, std::int64_t{8}); },
         "kumite_tournaments",
         nullptr,
         R"(((`kumite_tournaments`.`pool` = ?) AND (`kumite_tournaments`.`event_class_id` = ?)))",
         {int32_value(3), int64_value(8)}},
        {"write_where_kumite_tournaments_of_class_in_pools",
         [&](Sql& s) { write_where_kumite_tournaments_of_class_in_pools(s, std::int64_t{7}, numbers); },
         "kumite_tournaments",
         nullptr,
         R"(((`kumite_tournaments`.`event_class_id` = ?) AND (`kumite_tournaments`.`pool` IN (?, ?))))",
         {int64_value(7), int32_value(1), int32_value(2)}},
        {"write_where_event_class_id",
         [&](Sql& s) { write_where_event_class_id(s, std::int64_t{7}); },
         "event_classes",
         nullptr,
         R"((`event_classes`.`id` = ?))",
         {int64_value(7)}},
        {"write_where_event_id",
         [&](Sql& s) { write_where_event_id(s, std::int64_t{7}); },
         "events",
         nullptr,
         R"((`events`.`id` = ?))",
         {int64_value(7)}},
        {"write_where_contingent_team_id",
         [&](Sql& s) { write_where_contingent_team_id(s, 3); },
         "contingent_teams",
         nullptr,
         R"((`contingent_teams`.`id` = ?))",
         {int32_value(3)}},
        {"write_where_contingent_team_id_for_group",
         [&](Sql& s) { write_where_contingent_team_id_for_group(s, 3); },
         "contingent_teams",
         nullptr,
         R"((`contingent_teams`.`id` = ?))",
         {int32_value(3)}},
        {"write_where_contingent_teams_of_event_class",
         [&](Sql& s) { write_where_contingent_teams_of_event_class(s, std::int64_t{7}); },
         "contingent_teams",
         nullptr,
         R"((`contingent_teams`.`event_class_id` = ?))",
         {int64_value(7)}},
        {"write_where_athlete_team_id",
         [&](Sql& s) { write_where_athlete_team_id(s, 3); },
         "athlete_team",
         nullptr,
         R"((`athlete_team`.`id` = ?))",
         {int32_value(3)}},
        {"write_where_athlete_team_of_team",
         [&](Sql& s) { write_where_athlete_team_of_team(s, 3); },
         "athlete_team",
         nullptr,
         R"((`athlete_team`.`team_id` = ?))",
         {int32_value(3)}},
        {"write_where_athlete_team_of_teams_in",
         [&](Sql& s) { write_where_athlete_team_of_teams_in(s, numbers); },
         "athlete_team",
         nullptr,
         R"((`athlete_team`.`team_id` IN (?, ?)))",
         {int32_value(1), int32_value(2)}},
        {"write_where_medal_awardee_id",
         [&](Sql& s) { write_where_medal_awardee_id(s, "v0"); },
         "medal_awardees",
         nullptr,
         R"((`medal_awardees`.`id` = ?))",
         {text_value("v0")}},
    };
    // One database serves all the rows, since preparing a SELECT changes nothing in it. It has to
    // carry the migrated schema, because preparing resolves table and column names.
    auto db = test::migrated_db();
    // The checks on text and values are EXPECTs, so a wrong row is reported and the loop goes on
    // to the rest.
    for (const auto& c : cases) {
        // A fresh Sql for each row keeps the text and values of one clause from running into the
        // next.
        Sql where;
        c.write(where);
        // The writer puts the space and the keyword in itself, which is why it can be called
        // straight after a FROM below. The std::string is needed because two plain C strings can't
        // be joined with +.
        EXPECT_EQ(where.text(), std::string(" WHERE ") + c.condition) << c.name;
        // Checked apart from the text because a swapped argument leaves the text unchanged: in the
        // row for tournament and id, binding "v1" before "v0" would still read correctly.
        EXPECT_EQ(where.values(), c.values) << c.name;
        Sql select;
        // Selecting the constant 1 needs no column, so the same opening fits all the tables and
        // joins, and the names left to resolve come from the FROM part and the clause.
        select.sql("SELECT 1");
        // Pool and semifinal clauses test columns of the tournament table as well as the
        // bracket's, so they need the whole join and not just one table.
        if (c.join != nullptr) {
            // The join writers produce neither SELECT nor FROM; write_from_join takes the writer
            // as an argument and places its text after the keyword.
            write_from_join(select, c.join);
        } else {
            // For the row on `events` the finished statement is SELECT 1 FROM `events` WHERE
            // (`events`.`id` = ?). The clause qualifies its columns with the full table name, so
            // the table is given no alias here.
            select.sql(" FROM ").ident(c.table);
        }
        // The clause is written a second time, now onto the end of the statement. It has to come
        // after the FROM part, since each call appends to what is already there.
        c.write(select);
        // The statement is built anew instead of reusing the Sql compared above, because a WHERE
        // clause on its own is not a statement that can be prepared.
        test::expect_prepares(db, select);
    }
}

// The length of a list changes the SQL text, so these clauses raise two questions the fixed ones
// don't: how many different texts may be cached, and what an empty list means.
TEST(Clauses, list_clauses_write_one_mark_per_value_and_an_empty_list_selects_nothing) {
    Sql one;
    // The smallest list that is not empty shows that a single value gets one mark and no comma.
    write_where_athlete_team_of_teams_in(one, std::vector<std::int32_t>{5});
    EXPECT_EQ(one.text(), " WHERE (`athlete_team`.`team_id` IN (?))");
    EXPECT_TRUE(one.cacheable());  // one cached statement per length, up to a bound
    // The flag belongs to the Sql object, so the long list gets its own and the earlier result
    // can't affect it.
    Sql long_list;
    // The round brackets matter: they make MAX_CACHED_IN_LIST + 1 copies of 5, one more than the
    // bound, while braces would make a list of two numbers.
    write_where_athlete_team_of_teams_in(long_list, std::vector<std::int32_t>(MAX_CACHED_IN_LIST + 1, 5));
    // Each length is a different statement text. Refusing to cache beyond the bound keeps lists of
    // ever new lengths from filling the cache.
    EXPECT_FALSE(long_list.cacheable());
    Sql none;
    // The element type has to be spelled out because an empty pair of braces gives nothing to
    // deduce it from.
    write_where_kata_brackets_with_parent_in(none, std::vector<std::string>{});
    // An empty list becomes a condition that is false for each row. Leaving the condition out
    // instead would select the whole table, the opposite of what a search among no parents means.
    EXPECT_EQ(none.text(), " WHERE (1=0)");
    // The text has no mark, so there must be no value either; a leftover value would have no place
    // to be bound.
    EXPECT_TRUE(none.values().empty());
    // The text for an empty list is always the same, so it adds a single statement to the cache.
    EXPECT_TRUE(none.cacheable());
    // In a clause with a second term only the list term is replaced. The class is still compared
    // and still bound, so the marks and the values stay equal in number.
    Sql pools;
    write_where_kumite_tournaments_of_class_in_pools(pools, 9, std::vector<std::int32_t>{});
    EXPECT_EQ(pools.text(), " WHERE ((`kumite_tournaments`.`event_class_id` = ?) AND (1=0))");
    // No extra parentheses are needed around this vector because it has a single element, and so
    // no comma that the macro could take for the start of another argument.
    EXPECT_EQ(pools.values(), std::vector{int64_value(9)});
}

// A root bracket has no parent, which the caller passes as nullopt. The clause keeps its shape of
// two marks and binds NULL to the second. As `parent_id` = NULL is not true for any row, a root
// finds no sibling, and the other roots in the table, whose parent is NULL too, are not mistaken
// for one.
TEST(Clauses, the_sibling_of_a_root_binds_null) {
    Sql s;
    write_where_kumite_bracket_sibling(s, "root", std::nullopt);
    // The parentheses around the vector keep the preprocessor from splitting the macro's arguments
    // at the comma inside the braces. The NULL must be present as a value: with "root" alone there
    // would be two marks and one value.
    EXPECT_EQ(s.values(), (std::vector{text_value("root"), null_value()}));
}

// A side can stand on the left or the right of a bout, so the clause compares the same id with
// `lft_side_id` and `rgt_side_id`, joined by OR.
TEST(Clauses, a_bout_is_found_by_its_side_on_either_hand) {
    Sql s;
    write_where_kumite_group_match_of_side(s, "side");
    // One argument gives two values because the text has two separate marks, each of which takes
    // its own value.
    EXPECT_EQ(s.values(), (std::vector{text_value("side"), text_value("side")}));
}

// A simpler row than WhereCase: a join binds no values and names its own tables, so the writer and
// its text are enough.
struct JoinCase {
    const char* name;
    // This pointer is used in two ways: called directly to get the bare text, and handed to
    // write_from_join to build a whole statement.
    void (*write)(Sql&);
    // The text starts at the first table, without FROM or a leading space, unlike the WHERE
    // writers, which bring their keyword with them.
    const char* text;
};

// A join can read well and still name a column that one of its tables lacks, so the ON conditions
// are also prepared against the schema.
TEST(Clauses, every_join_writes_its_text_and_prepares) {
    // Each further join wraps the ones before it in parentheses, so a grandparent join reads ((a
    // JOIN b) JOIN c) JOIN d. The left and right grandparent joins differ only in `lft_uuid` and
    // `rgt_uuid`, which decide the half of the draw. Inner joins drop rows without a partner, so a
    // root never comes out of a parent join, while the LEFT OUTER joins keep brackets that have no
    // team yet. Aliases, `left_athlte_team` among them, are part of the text: code that names
    // their columns has to spell them the same way.
    const JoinCase
        cases
            [] =
                {
                    {"write_join_kata_brackets_tournament", write_join_kata_brackets_tournament,
                     R"(`kata_brackets` INNER JOIN `kata_tournaments` ON (`kata_brackets`.`kata_tournament_id` = `kata_tournaments`.`id`))"},
                    {"write_join_kumite_brackets_tournament", write_join_kumite_brackets_tournament,
                     R"(`kumite_brackets` INNER JOIN `kumite_tournaments` ON (`kumite_brackets`.`kumite_tournament_id` = `kumite_tournaments`.`id`))"},
                    {"write_join_kumite_group_brackets_tournament",
                     write_join_kumite_group_brackets_tournament,
                     R"(`kumite_group_brackets` INNER JOIN `kumite_tournaments` ON (`kumite_group_brackets`.`kumite_tournament_id` = `kumite_tournaments`.`id`))"},
                    {"write_join_kata_brackets_parent", write_join_kata_brackets_parent,
                     R"(`kata_brackets` INNER JOIN `kata_brackets` AS `bracket_parent` ON (`bracket_parent`.`id` = `kata_brackets`.`parent_id`))"},
                    {"write_join_kumite_brackets_parent", write_join_kumite_brackets_parent,
                     R"(`kumite_brackets` INNER JOIN `kumite_brackets` AS `bracket_parent` ON (`bracket_parent`.`id` = `kumite_brackets`.`parent_id`))"},
                    {"write_join_kumite_group_brackets_parent", write_join_kumite_group_brackets_parent,
                     R"(`kumite_group_brackets` INNER JOIN `kumite_group_brackets` AS `bracket_parent` ON (`bracket_parent`.`id` = `kumite_group_brackets`.`parent_id`))"},
                    {"write_join_kata_brackets_parent_right_of_grandparent",
                     write_join_kata_brackets_parent_right_of_grandparent,
                     R"(((`kata_brackets` INNER JOIN `kata_tournaments` ON (`kata_brackets`.`kata_tournament_id` = `kata_tournaments`.`id`)) INNER JOIN `kata_brackets` AS `bracket_parent` ON (`bracket_parent`.`id` = `kata_brackets`.`parent_id`)) INNER JOIN `kata_brackets` AS `bracket_grandparent` ON (`bracket_grandparent`.`rgt_uuid` = `bracket_parent`.`id`))"},
                    {"write_join_kata_brackets_parent_left_of_grandparent",
                     write_join_kata_brackets_parent_left_of_grandparent,
                     R"(((`kata_brackets` INNER JOIN `kata_tournaments` ON (`kata_brackets`.`kata_tournament_id` = `kata_tournaments`.`id`)) INNER JOIN `kata_brackets` AS `bracket_parent` ON (`bracket_parent`.`id` = `kata_brackets`.`parent_id`)) INNER JOIN `kata_brackets` AS `bracket_grandparent` ON (`bracket_grandparent`.`lft_uuid` = `bracket_parent`.`id`))"},
                    {"write_join_kumite_brackets_parent_right_of_grandparent",
                     write_join_kumite_brackets_parent_right_of_grandparent,
                     R"(((`kumite_brackets` INNER JOIN `kumite_tournaments` ON (`kumite_brackets`.`kumite_tournament_id` = `kumite_tournaments`.`id`)) INNER JOIN `kumite_brackets` AS `bracket_parent` ON (`bracket_parent`.`id` = `kumite_brackets`.`parent_id`)) INNER JOIN `kumite_brackets` AS `bracket_grandparent` ON (`bracket_grandparent`.`rgt_uuid` = `bracket_parent`.`id`))"},
                    {"write_join_kumite_brackets_parent_left_of_grandparent",
                     write_join_kumite_brackets_parent_left_of_grandparent,
                     R"(((`kumite_brackets` INNER JOIN `kumite_tournaments` ON (`kumite_brackets`.`kumite_tournament_id` = `kumite_tournaments`.`id`)) INNER JOIN `kumite_brackets` AS `bracket_parent` ON (`bracket_parent`.`id` = `kumite_brackets`.`parent_id`)) INNER JOIN `kumite_brackets` AS `bracket_grandparent` ON (`bracket_grandparent`.`lft_uuid` = `bracket_parent`.`id`))"},
                    {"write_join_kumite_group_brackets_parent_right_of_grandparent", write_join_kumite_group_brackets_parent_right_of_grandparent, R"(((`kumite_group_brackets` INNER JOIN `kumite_tournaments` ON (`kumite_group_brackets`.`kumite_tournament_id` = `kumite_tournaments`.`id`)) INNER JOIN `kumite_group_brackets` AS `bracket_parent` ON (`bracket_parent`.`id` = `kumite_group_brackets`.`parent_id`)) INNER JOIN `kumite_group_brackets` AS `bracket_grandparent` ON (`bracket_grandparent`.`rgt_uuid` = `bracket_parent`.`id`))"},
                    {"write_join_kumite_group_brackets_parent_left_of_grandparent",
                     write_join_kumite_group_brackets_parent_left_of_grandparent,
                     R"(((`kumite_group_brackets` INNER JOIN `kumite_tournaments` ON (`kumite_group_brackets`.`kumite_tournament_id` = `kumite_tournaments`.`id`)) INNER JOIN `kumite_group_brackets` AS `bracket_parent` ON (`bracket_parent`.`id` = `kumite_group_brackets`.`parent_id`)) INNER JOIN `kumite_group_brackets` AS `bracket_grandparent` ON (`bracket_grandparent`.`lft_uuid` = `bracket_parent`.`id`))"},
                    {"write_left_join_kata_brackets_contingent_team",
                     write_left_join_kata_brackets_contingent_team,
                     R"(`kata_brackets` LEFT OUTER JOIN `contingent_teams` ON (`kata_brackets`.`contingent_team_id` = `contingent_teams`.`id`))"},
                    {"write_left_join_kumite_group_brackets_contingent_team",
                     write_left_join_kumite_group_brackets_contingent_team,
                     R"(`kumite_group_brackets` LEFT OUTER JOIN `contingent_teams` ON (`kumite_group_brackets`.`team_id` = `contingent_teams`.`id`))"},
                    {"write_join_kumite_group_matches_sides_and_members",
                     write_join_kumite_group_matches_sides_and_members,
                     R"((((`kumite_group_matches` INNER JOIN `kumite_group_sides` AS `left_kumite_group_sides` ON (`left_kumite_group_sides`.`id` = `kumite_group_matches`.`lft_side_id`)) INNER JOIN `kumite_group_sides` AS `right_kumite_group_sides` ON (`right_kumite_group_sides`.`id` = `kumite_group_matches`.`rgt_side_id`)) INNER JOIN `athlete_team` AS `left_athlte_team` ON (`left_athlte_team`.`id` = `left_kumite_group_sides`.`athlete_team_id`)) INNER JOIN `athlete_team` AS `right_athlte_team` ON (`right_athlte_team`.`id` = `right_kumite_group_sides`.`athlete_team_id`))"},
                };
    // This test makes its own database and shares none with the WHERE test, so either can be run
    // alone.
    auto db = test::migrated_db();
    for (const auto& c : cases) {
        // The bare join goes into its own Sql so that the comparison sees nothing but the text the
        // writer produced.
        Sql s;
        c.write(s);
        EXPECT_EQ(s.text(), c.text) << c.name;
        Sql select;
        select.sql("SELECT 1");
        // The pointer is passed on, not called, so the test follows the same path as the WHERE
        // cases that need a join.
        write_from_join(select, c.write);
        // Preparing also shows that repeated tables are told apart: the parent joins use the
        // bracket table twice, which works only because the second use has an alias.
        test::expect_prepares(db, select);
    }
}

// These writers produce the parts around a WHERE clause: the value in a SET, the order, the limit
// and the conflict rule. The test puts them together as statements, since the order of the calls
// decides the order of both the text and the values.
TEST(Clauses, closing_clauses_write_their_texts) {
    Sql shift;
    // The SET target is written as a bare column name, while the expression on the right and the
    // WHERE clause qualify theirs with the table.
    shift.sql("UPDATE ").ident("kumite_group_matches").sql(" SET ").ident("match_num").sql(" = ");
    // The amount is bound as a value and not written into the text, so a shift by another number
    // uses the same statement.
    write_match_num_minus(shift, 1);
    // Only bouts after number 3 move: 4 becomes 3 and 5 becomes 4, while 3 itself stays as it is.
    write_where_kumite_group_matches_after_match_num(shift, "g", 3);
    EXPECT_EQ(
        shift.text(),
        "UPDATE `kumite_group_matches` SET `match_num` = (`kumite_group_matches`.`match_num` - ?) WHERE "
        "((`kumite_group_matches`.`kumite_group_bracket_id` = ?) AND (`kumite_group_matches`.`match_num` > "
        "?))");
    // The 1 comes first because its mark stands in the SET part, ahead of the WHERE clause. A
    // helper that added its value out of turn would shift the wrong bouts and leave the text
    // unchanged.
    EXPECT_EQ(shift.values(), (std::vector{int32_value(1), text_value("g"), int32_value(3)}));

    Sql ordered;
    // This writes the whole start of the SELECT with the table's columns, so the clauses that
    // follow can be appended directly.
    write_select_from(ordered, tables::medal_awardees.view());
    write_where_medal_awardees_of_event_class(ordered, 4);
    // The column is taken from the table description, which supplies the table name in front of it
    // in the text. It has to be written after the WHERE clause and before the limit, the order SQL
    // requires.
    write_order_by(ordered, tables::medal_awardees["type"], Direction::Asc);
    write_limit(ordered, 1);
    // Only the end is compared, so a column added to the table doesn't break this check.
    EXPECT_TRUE(ordered.text().ends_with(
        " WHERE (`medal_awardees`.`event_class_id` = ?) ORDER BY `medal_awardees`.`type` ASC LIMIT ?"));
    // ORDER BY binds nothing, so the class is followed directly by the limit. Both are 64-bit,
    // although the calls pass plain int literals.
    EXPECT_EQ(ordered.values(), (std::vector{int64_value(4), int64_value(1)}));

    Sql conflict;
    // These columns name the uniqueness rule whose violation triggers the update. They are written
    // without a table name and bind no value.
    const std::string_view target[] = {"kata_bracket_id", "jury"};
    // Each item pairs a column with its new value. The value is bound through a mark, and the
    // order of the items is the order of the assignments.
    const SetItem items[] = {{"tech", real_value(8.5)}, {"locked", bool_value(true)}};
    // The result starts with a space and is meant to follow an INSERT; on its own it is not a
    // statement.
    write_on_conflict(conflict, target, items);
    EXPECT_EQ(conflict.text(),
              " ON CONFLICT (`kata_bracket_id`, `jury`) DO UPDATE SET `tech` = ?, `locked` = ?");
    Sql nothing;
    // The span takes just the first of the two target names. With no items there is nothing to
    // assign, and DO UPDATE SET without an assignment would not be valid SQL, so the writer turns
    // to DO NOTHING.
    write_on_conflict(nothing, std::span<const std::string_view>(target, 1), {});
    EXPECT_EQ(nothing.text(), " ON CONFLICT (`kata_bracket_id`) DO NOTHING");

    // Only shift and ordered are prepared, because they are whole statements. The two conflict
    // texts have no INSERT in front and are compared as text alone.
    auto db = test::migrated_db();
    test::expect_prepares(db, shift);
    test::expect_prepares(db, ordered);
}

}  // namespace
}  // namespace quorvanel::models::clauses_test
