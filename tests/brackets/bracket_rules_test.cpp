// The bracket rules as plain data: what a decided match gives and what hangs on it, who takes a
// half's place in the bronze final, and how a recheck reads a class. One table each.
#include "models/brackets/bracket_rules.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace quorvanel::models::bracket_rules::bracket_rules_test {
namespace {

using Awards = std::vector<MedalAward>;
using Pools = std::vector<std::int32_t>;
// Awards are compared as whole vectors, so order counts: where a match gives two medals, gold to
// the winner comes before silver to the loser. Which Medalled side gets a bronze varies: a
// semifinal loser gets it by losing, while a ladder or bronze final gives it to the winner.
constexpr MedalAward GOLD_TO_WINNER{GOLD, Medalled::Winner};
constexpr MedalAward SILVER_TO_LOSER{SILVER, Medalled::Loser};
constexpr MedalAward BRONZE_TO_LOSER{BRONZE, Medalled::Loser};
constexpr MedalAward BRONZE_TO_WINNER{BRONZE, Medalled::Winner};

// Both flags are plain bools side by side, referchange first and single second. Swapping them
// still compiles, so a class that is only single must be written regular(false, true).
ClassTerms regular(bool referchange = false, bool single = false) {
    return {ClassRule::Regular, referchange, single};
}

// A match: its class's terms, pool, W, and where it stands in its pool.
enum class At { Final, Semifinal, Below };
// Taking one At value instead of two bools keeps pool_final and semifinal from both being true;
// Below clears both. The defaults describe a left-half match whose count of previous opponents is
// 0, so a row passes the last two arguments only when it varies them.
MatchFacts match(ClassTerms terms, std::int32_t pool, std::int32_t w, At at, bool left = true,
                 std::size_t opponents = 0) {
    MatchFacts f;
    f.terms = terms;
    f.pool = pool;
    f.elimination_pools = w;
    f.pool_final = at == At::Final;
    f.semifinal = at == At::Semifinal;
    // The half matters when W is 1, because both semifinals then lie in pool 0 and the pool number
    // cannot tell them apart: left leads to 1000, right to 1001. With more pools the number
    // decides. The W=2 final of pool 1 leaves this at true and still expects 1001.
    f.left_half = left;
    f.previous_opponents = opponents;
    return f;
}

TEST(BracketRules, a_decided_match_gives_its_medals_and_names_the_pools_that_hang_on_it) {
    struct Row {
        std::string what;
        MatchFacts facts;
        // True in the rows where a referchange class decides a half's finalist: the W=1 semifinal,
        // the W=2 pool final and the final of pool 100. There the opponent count settles whether
        // the loser gets the bronze at once. It stays false for a ladder's own final, even under
        // referchange.
        bool reads_opponents;
        Awards awards;
        // Pools in ascending order, since the vectors are compared element by element. For W=4 the
        // final of pool 1 feeds 100, then ladder 1000, bronze final 1002 and final 10000; pool 2
        // feeds 101 and 1001 instead. With W=1 the list has no 10000, because the final is played
        // inside pool 0 itself.
        Pools dependent;
    };
    const ClassTerms ref = regular(true), single = regular(false, true), ref_single = regular(true, true);
    // Rows for the same position differ in one term at a time, to show what that term changes. A
    // W=1 semifinal gives its loser the bronze, but with single set it gives nothing, as the
    // bronze is then settled in 1002. Likewise the final of ladder 1000 gives a bronze, while that
    // of 1001 in a single class gives none.
    const std::vector<Row> rows = {
        {"W=1 final", match(regular(), 0, 1, At::Final), false, {GOLD_TO_WINNER, SILVER_TO_LOSER}, {}},
        {"W=1 semifinal", match(regular(), 0, 1, At::Semifinal), false, {BRONZE_TO_LOSER}, {1000, 1002}},
        {"W=1 right semifinal",
         match(regular(), 0, 1, At::Semifinal, false),
         false,
         {BRONZE_TO_LOSER},
         {1001, 1002}},
        {"W=1 below the semifinals", match(regular(), 0, 1, At::Below), false, {}, {}},
        {"W=1 single semifinal", match(single, 0, 1, At::Semifinal), false, {}, {1000, 1002}},
        {"W=1 referchange, winner beat two",
         match(ref, 0, 1, At::Semifinal, true, 2),
         true,
         {},
         {1000, 1002}},
        // One beaten is the semifinal's own loser: no ladder, the loser keeps the bronze.
        {"W=1 referchange, winner beat one",
         match(ref, 0, 1, At::Semifinal, true, 1),
         true,
         {BRONZE_TO_LOSER},
         {1000, 1002}},
        {"W=1 referchange single, beat one",
         match(ref_single, 0, 1, At::Semifinal, true, 1),
         true,
         {},
         {1000, 1002}},
        {"W=2 pool final", match(regular(), 1, 2, At::Final), false, {BRONZE_TO_LOSER}, {1001, 1002, 10000}},
        {"W=2 single pool final", match(single, 0, 2, At::Final), false, {}, {1000, 1002, 10000}},
        {"W=2 referchange pool final", match(ref, 0, 2, At::Final, true, 3), true, {}, {1000, 1002, 10000}},
        {"W=2 below a pool final", match(regular(), 0, 2, At::Semifinal), false, {}, {}},
        {"W=4 pool final of the first half",
         match(regular(), 1, 4, At::Final),
         false,
         {},
         {100, 1000, 1002, 10000}},
        {"W=4 pool final of the second half",
         match(regular(), 2, 4, At::Final),
         false,
         {},
         {101, 1001, 1002, 10000}},
        {"semifinal pool final",
         match(regular(), 101, 4, At::Final),
         false,
         {BRONZE_TO_LOSER},
         {1001, 1002, 10000}},
        {"semifinal pool, referchange",
         match(ref, 100, 4, At::Final, true, 2),
         true,
         {},
         {1000, 1002, 10000}},
        {"ladder final", match(ref, 1000, 1, At::Final), false, {BRONZE_TO_WINNER}, {1002}},
        {"ladder final, single", match(ref_single, 1001, 2, At::Final), false, {}, {1002}},
        {"bronze final", match(single, 1002, 2, At::Final), false, {BRONZE_TO_WINNER}, {}},
        {"final", match(regular(), 10000, 2, At::Final), false, {GOLD_TO_WINNER, SILVER_TO_LOSER}, {}},
        {"below the final", match(regular(), 10000, 2, At::Below), false, {}, {}},
        {"festival, any match",
         match({ClassRule::Festival}, 0, 1, At::Below),
         false,
         {GOLD_TO_WINNER, SILVER_TO_LOSER},
         {}},
        {"best of the best final", match({ClassRule::Botb}, 3, 5, At::Final), false, {GOLD_TO_WINNER}, {}},
        {"best of the best semifinal", match({ClassRule::Botb}, 3, 5, At::Semifinal), false, {}, {}},
        {"other, final",
         match({ClassRule::Other, true}, 0, 1, At::Final),
         false,
         {GOLD_TO_WINNER, SILVER_TO_LOSER},
         {}},
        {"other, semifinal", match({ClassRule::Other}, 0, 1, At::Semifinal), false, {BRONZE_TO_LOSER}, {}},
        {"pool finals only, final",
         match({ClassRule::PoolFinals}, 2, 3, At::Final),
         false,
         {GOLD_TO_WINNER, SILVER_TO_LOSER},
         {}},
        {"pool finals only, semifinal", match({ClassRule::PoolFinals}, 2, 3, At::Semifinal), false, {}, {}},
    };
    for (const auto& r : rows) {
        // The checks below do not stop the loop, so the row's name has to be attached to each
        // failure. The trace ends with the iteration and does not leak into the next row.
        SCOPED_TRACE(r.what);
        EXPECT_EQ(reads_previous_opponents(r.facts), r.reads_opponents);
        EXPECT_EQ(medals_of_decision(r.facts), r.awards);
        EXPECT_EQ(dependent_pools(r.facts), r.dependent);
    }
}

// The seat follows from the class terms, W and the state of the ladder together. Without a ladder,
// W=1 leads to the semifinal loser or to nobody, while W=0, 2 and 3 all lead to the runner-up.
TEST(BracketRules, a_half_takes_its_bronze_final_place_by_the_class_and_its_ladder) {
    using enum BronzeSeat;
    struct Row {
        std::string what;
        ClassTerms terms;
        std::int32_t w;
        // Under referchange a drawn ladder is enough to seat its winner. Once the class has left
        // referchange, a ladder that still stands is ignored unless the call comes after its
        // final: the same terms with W=1 give SemifinalLoser for true, false and LadderWinner for
        // true, true.
        bool ladder_drawn, after_a_ladder_final;
        BronzeSeat seat;
    };
    // Nobody belongs to a class that is not single and has one pool and no ladder: there the
    // semifinal loser already holds the bronze from the first table, so no one is left to seat.
    const std::vector<Row> rows = {
        {"referchange, ladder drawn", regular(true, true), 2, true, false, LadderWinner},
        {"referchange, no ladder, several pools", regular(true, true), 2, false, false, RunnerUp},
        {"referchange, no ladder, one pool", regular(true, true), 1, false, false, SemifinalLoser},
        {"one pool, not single", regular(true), 1, false, false, Nobody},
        {"left referchange, a ladder still stands", regular(false, true), 1, true, false, SemifinalLoser},
        {"left referchange, after a ladder's final", regular(false, true), 1, true, true, LadderWinner},
        {"several pools, no referchange", regular(false, true), 3, false, false, RunnerUp},
        {"no elimination pools", regular(), 0, false, false, RunnerUp},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(bronze_seat(r.terms, r.w, r.ladder_drawn, r.after_a_ladder_final), r.seat);
    }
    // Where a half's finalist is made, and which pools' winners meet in the final.
    const std::vector<
        std::tuple<std::int32_t, std::int32_t, std::int32_t, std::pair<std::int32_t, std::int32_t>>>
        pools = {{0, 100, 101, {100, 101}},
                 {1, 0, 0, {100, 101}},
                 {2, 0, 1, {0, 1}},
                 {3, 100, 101, {100, 101}},
                 {8, 100, 101, {100, 101}}};
    // The two functions are pinned separately because they differ at W=1: both finalists are made
    // in pool 0, yet final_pools gives 100 and 101. At W=2 they agree on 0 and 1, and at 0, 3 and
    // 8 on 100 and 101.
    for (const auto& [w, left, right, meet] : pools) {
        SCOPED_TRACE(w);
        EXPECT_EQ(finalist_pool_of(w, true), left);
        EXPECT_EQ(finalist_pool_of(w, false), right);
        EXPECT_EQ(final_pools(w), meet);
    }
}

TEST(BracketRules, classes_are_read_by_their_columns_for_deciding_and_by_their_sub_category_for_a_recheck) {
    struct Row {
        std::string sub_category;
        bool botb;
        ClassRule deciding;
        // Differs from deciding in two rows. A botb class with sub-category regular goes back to
        // Regular, and festival becomes PoolFinals, which by the first table gives medals for a
        // pool final but none for a semifinal, where Festival gives them for any match.
        ClassRule recheck;
    };
    const std::vector<Row> rows = {
        {"regular", false, ClassRule::Regular, ClassRule::Regular},
        {"regular", true, ClassRule::Botb, ClassRule::Regular},  // a recheck does not read botb
        {"festival", false, ClassRule::Festival, ClassRule::PoolFinals},
        {"festival-4", false, ClassRule::Other, ClassRule::Other},
        // Texts are compared whole, capitals included; another sub-category is rechecked as decided.
        {"Regular", false, ClassRule::Other, ClassRule::Other},
        {"male", false, ClassRule::Other, ClassRule::Other},
        {"male", true, ClassRule::Botb, ClassRule::Botb},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.sub_category);
        // A new object for each row, so no column set for one class carries over to the next.
        EventClass c;
        c.sub_category = r.sub_category;
        c.botb = r.botb;
        // Both texts are the same in every row, so the last check shows that a recheck keeps the
        // two flags whichever rule it arrives at.
        c.tournament_system = "referchange";
        c.referchange_mode = "single";
        EXPECT_EQ(class_terms(c).rule, r.deciding);
        const auto recheck = recheck_terms(c);
        EXPECT_EQ(recheck.rule, r.recheck);
        EXPECT_TRUE(recheck.referchange && recheck.single);
    }
    // Two result texts count as a win. The match is exact: a capital W or an empty text is not a
    // win.
    EXPECT_TRUE(is_win("winner") && is_win("hantai"));
    EXPECT_FALSE(is_win("loser") || is_win("Winner") || is_win(""));
}

}  // namespace
}  // namespace quorvanel::models::bracket_rules::bracket_rules_test
