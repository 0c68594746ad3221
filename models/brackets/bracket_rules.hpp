#pragma once
// The rules every bracket tree (kumite, kata, team kumite) follows when a match is decided or its
// decision undone, as plain data: which medals a decided match gives and to whom, and which follow-up
// pools hang on it. The status engine (models/brackets/bracket_engine.hpp) writes what these rules say; the
// undo reads the same rules back, so a cancel removes exactly what the decision gave.
//
// Pool numbers: 0-99 elimination pools, 100 and 101 the semifinal pools (a class of three or more
// elimination pools), 1000 and 1001 the repechage ladders of the left and right half, 1002 the bronze
// final, 10000 the final.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "models/tables/bracket_values.hpp"
#include "models/tables/records.hpp"

namespace quorvanel::models::bracket_rules {

inline constexpr std::int32_t GOLD = 1;
inline constexpr std::int32_t SILVER = 2;
inline constexpr std::int32_t BRONZE = 3;

inline constexpr std::string_view MATCH_ALREADY_DECIDED = "Match already decided";
inline constexpr std::string_view SIDES_NOT_FILLED = "Both sides must be filled before deciding the match";
inline constexpr std::string_view MATCH_NOT_CANCELABLE = "Match cannot be cancelled";

enum class ClassRule {
    Botb,        // best of the best: gold at each pool's final, nothing else
    Festival,    // gold and silver at every decided match
    Regular,     // follow-up pools and medals by pool number
    Other,       // gold and silver at a pool's final, bronze to its semifinal losers
    PoolFinals,  // gold and silver at each pool's final, nothing else
};

// What a class's columns say to the rules; texts are compared whole and case-sensitively.
struct ClassTerms {
    ClassRule rule = ClassRule::Other;
    bool referchange = false;  // tournament_system "referchange": repechage ladders
    bool single = false;       // referchange_mode "single": one bronze, won in pool 1002
};
[[nodiscard]] ClassTerms class_terms(const EventClass& event_class);
// The terms by which a recheck works a class's medals out anew from its decided matches. A
// "festival", "festival-4" or "regular" class by its sub-category alone (the best-of-the-best flag
// plays no part), a festival class giving only each pool's final its gold and silver; a class of
// any other sub-category by the terms its decisions follow (`class_terms`), so that its recheck
// gives what its decisions gave.
[[nodiscard]] ClassTerms recheck_terms(const EventClass& event_class);

// A decided match as the rules see it.
struct MatchFacts {
    ClassTerms terms;
    std::int32_t pool = 0;               // the match's pool number
    std::int32_t elimination_pools = 0;  // W: the class's pools numbered below 100
    bool pool_final = false;             // the match node is its pool's root
    bool semifinal = false;              // the match node's parent is its pool's root
    bool left_half = false;              // a semifinal: it is the root's left (aka) child
    std::size_t previous_opponents = 0;  // whom the winner had beaten, read only where it matters
};

// Whether the winner's earlier opponents are read for this match (to draw a repechage ladder).
[[nodiscard]] bool reads_previous_opponents(const MatchFacts& f);
// Whether the match is a final of a repechage ladder (pools 1000 and 1001).
[[nodiscard]] bool is_repechage(std::int32_t pool);
// A repechage ladder is drawn for the winner's half: the class runs referchange and the winner had
// beaten at least two athletes. With fewer the half has no ladder and its runner-up stands in.
[[nodiscard]] bool draws_repechage(const MatchFacts& f);

enum class Medalled { Winner, Loser };
struct MedalAward {
    std::int32_t type = 0;
    Medalled who = Medalled::Winner;
    bool operator==(const MedalAward&) const = default;
};
// The medals a decided match gives, in the order they are written.
[[nodiscard]] std::vector<MedalAward> medals_of_decision(const MatchFacts& f);

// W / 2: the elimination pools numbered below it make the first half (semifinal pool 100), the others
// the second (pool 101).
[[nodiscard]] std::int32_t first_half_size(std::int32_t elimination_pools);
// The repechage ladder of a half's pool: 1000 for the first pool (0, or 100), 1001 for the second.
[[nodiscard]] std::int32_t repechage_pool_of(std::int32_t pool);

// ---- who enters a follow-up pool ----

// The two pools whose winners meet in the final 10000 when the class is redrawn: pools 0 and 1 with
// two elimination pools, the semifinal pools 100 and 101 with any other number.
[[nodiscard]] std::pair<std::int32_t, std::int32_t> final_pools(std::int32_t elimination_pools);
// The pool where a half's finalist is made: with one elimination pool that pool (0), its semifinal
// ending the half; otherwise the half's pool of final_pools.
[[nodiscard]] std::int32_t finalist_pool_of(std::int32_t elimination_pools, bool left);

// Who takes a half's place in the bronze final.
enum class BronzeSeat {
    LadderWinner,    // the winner of the half's repechage ladder
    SemifinalLoser,  // the loser of the half's semifinal in the one elimination pool
    RunnerUp,        // the loser of the final of the half's pool
    Nobody,
};
// A drawn ladder seats its winner when the class runs referchange, or, in the status engine, when
// the decision was a ladder's own final (the class's system may have changed since it was drawn).
// Without a ladder the half's runner-up stands in; with one elimination pool only in mode "single".
[[nodiscard]] BronzeSeat bronze_seat(const ClassTerms& terms, std::int32_t elimination_pools,
                                     bool ladder_drawn, bool after_a_ladder_final);

// The follow-up pools whose entrants this match's result decides, and those that hang on them, in
// the order a cancel deletes them. Only regular classes draw follow-up pools.
[[nodiscard]] std::vector<std::int32_t> dependent_pools(const MatchFacts& f);

}  // namespace quorvanel::models::bracket_rules
