/*
 * Turns a class's columns and one decided match's position into answers: the medals it gives,
 * whether it draws a repechage ladder and which follow-up pools hang on it. The functions keep no
 * state and touch no database, so equal facts give equal answers and an undo can work out again
 * what a decision gave. The terms from class_terms or recheck_terms travel inside MatchFacts; for
 * regular classes, ends_a_half is the shared test behind both the ladders and the bronze of a
 * half.
 */
#include "models/brackets/bracket_rules.hpp"

namespace quorvanel::models::bracket_rules {

// The best-of-the-best flag is tested first and so outranks the sub-category. A sub-category not
// listed here keeps the default rule, Other.
ClassTerms class_terms(const EventClass& event_class) {
    ClassTerms terms;
    if (event_class.botb) {
        terms.rule = ClassRule::Botb;
    } else if (event_class.sub_category == "festival") {
        terms.rule = ClassRule::Festival;
    } else if (event_class.sub_category == "regular") {
        terms.rule = ClassRule::Regular;
    }
    terms.referchange = event_class.tournament_system == "referchange";
    terms.single = event_class.referchange_mode == "single";
    return terms;
}

ClassTerms recheck_terms(const EventClass& event_class) {
    // Only the rule is replaced below; referchange and single carry over unchanged.
    ClassTerms terms = class_terms(event_class);
    if (event_class.sub_category == "festival") {
        terms.rule = ClassRule::PoolFinals;
    } else if (event_class.sub_category == "festival-4") {
        terms.rule = ClassRule::Other;
    } else if (event_class.sub_category == "regular") {
        terms.rule = ClassRule::Regular;
    }
    // Any other sub-category keeps the rule its decisions followed: a recheck of such a class that
    // gave nothing would wipe the podium its matches gave.
    return terms;
}

bool is_repechage(std::int32_t pool) {
    return pool == REPECHAGE_LEFT || pool == REPECHAGE_RIGHT;
}

namespace {

bool is_elimination(std::int32_t pool) {
    return pool < FOLLOW_UP_POOLS_FROM;
}
bool is_semifinal_pool(std::int32_t pool) {
    return pool >= FOLLOW_UP_POOLS_FROM && pool < REPECHAGE_LEFT;
}
// The matches after which a half's repechage ladder is drawn: the semifinal of the one elimination
// pool, the final of one of two elimination pools, the final of a semifinal pool.
bool ends_a_half(const MatchFacts& f) {
    if (f.terms.rule != ClassRule::Regular) return false;
    if (is_elimination(f.pool)) {
        // With one pool both halves share a tree, so each ends at a semifinal and the root belongs
        // to neither. With three or more pools, an elimination final ends no half yet.
        if (f.elimination_pools == 1) return f.semifinal;
        return f.elimination_pools == 2 && f.pool_final;
    }
    return is_semifinal_pool(f.pool) && f.pool_final;
}

}  // namespace

// Does not look at previous_opponents, so it can be asked before that count is filled in.
bool reads_previous_opponents(const MatchFacts& f) {
    return f.terms.referchange && ends_a_half(f);
}

bool draws_repechage(const MatchFacts& f) {
    return reads_previous_opponents(f) && f.previous_opponents >= 2;
}

std::int32_t first_half_size(std::int32_t elimination_pools) {
    return elimination_pools / 2;
}

std::int32_t repechage_pool_of(std::int32_t pool) {
    // Parity serves both pairs, 0/1 and 100/101. With three or more elimination pools, map an
    // elimination pool to its semifinal pool first, as dependent_pools does.
    return pool % 2 == 0 ? REPECHAGE_LEFT : REPECHAGE_RIGHT;
}

std::vector<MedalAward> medals_of_decision(const MatchFacts& f) {
    const std::vector<MedalAward> gold_and_silver = {{GOLD, Medalled::Winner}, {SILVER, Medalled::Loser}};
    switch (f.terms.rule) {
        case ClassRule::Botb:
            if (f.pool_final) return {{GOLD, Medalled::Winner}};
            return {};
        case ClassRule::Festival:
            return gold_and_silver;
        case ClassRule::Other:
            if (f.pool_final) return gold_and_silver;
            if (f.semifinal) return {{BRONZE, Medalled::Loser}};
            return {};
        case ClassRule::PoolFinals:
            if (f.pool_final) return gold_and_silver;
            return {};
        case ClassRule::Regular:
            break;
    }
    // Must precede the pool_final check, because a one-pool semifinal is not a pool final and
    // would give no bronze.
    if (ends_a_half(f)) {
        // The half's bronze goes to its runner-up unless a repechage ladder or the bronze final
        // decides it.
        if (draws_repechage(f) || f.terms.single) return {};
        return {{BRONZE, Medalled::Loser}};
    }
    if (!f.pool_final) return {};
    if (is_elimination(f.pool)) {
        // The final of the one elimination pool; finals of several pools lead to the final pool.
        if (f.elimination_pools == 1) return gold_and_silver;
        return {};
    }
    if (is_repechage(f.pool)) {
        if (f.terms.single) return {};
        return {{BRONZE, Medalled::Winner}};
    }
    if (f.pool == BRONZE_FINAL) return {{BRONZE, Medalled::Winner}};
    // Finals of the semifinal pools have already returned through ends_a_half, so they never reach
    // these number checks.
    if (f.pool > BRONZE_FINAL) return gold_and_silver;
    return {};
}

std::pair<std::int32_t, std::int32_t> final_pools(std::int32_t elimination_pools) {
    if (elimination_pools == 2) return {0, 1};
    return {SEMIFINAL_LEFT, SEMIFINAL_RIGHT};
}

std::int32_t finalist_pool_of(std::int32_t elimination_pools, bool left) {
    if (elimination_pools == 1) return 0;
    const auto [first, second] = final_pools(elimination_pools);
    return left ? first : second;
}

BronzeSeat bronze_seat(const ClassTerms& terms, std::int32_t elimination_pools, bool ladder_drawn,
                       bool after_a_ladder_final) {
    if (ladder_drawn && (terms.referchange || after_a_ladder_final)) return BronzeSeat::LadderWinner;
    if (elimination_pools == 1) return terms.single ? BronzeSeat::SemifinalLoser : BronzeSeat::Nobody;
    return BronzeSeat::RunnerUp;
}

std::vector<std::int32_t> dependent_pools(const MatchFacts& f) {
    if (f.terms.rule != ClassRule::Regular) return {};
    if (is_elimination(f.pool)) {
        if (f.elimination_pools == 1) {
            if (!f.semifinal) return {};
            // The final is absent because the single pool's own root decides gold and silver.
            return {f.left_half ? REPECHAGE_LEFT : REPECHAGE_RIGHT, BRONZE_FINAL};
        }
        if (!f.pool_final) return {};
        if (f.elimination_pools == 2) return {repechage_pool_of(f.pool), BRONZE_FINAL, FINAL};
        // With 5 elimination pools the first half is 5 / 2 = 2 pools: 0 and 1 feed pool 100, while
        // 2, 3 and 4 feed 101. Undoing pool 3's final thus yields 101, 1001, 1002, 10000.
        const std::int32_t semifinal =
            f.pool < first_half_size(f.elimination_pools) ? SEMIFINAL_LEFT : SEMIFINAL_RIGHT;
        return {semifinal, repechage_pool_of(semifinal), BRONZE_FINAL, FINAL};
    }
    if (!f.pool_final) return {};
    if (is_semifinal_pool(f.pool)) return {repechage_pool_of(f.pool), BRONZE_FINAL, FINAL};
    if (is_repechage(f.pool)) return {BRONZE_FINAL};
    return {};
}

}  // namespace quorvanel::models::bracket_rules
