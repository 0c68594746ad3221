#include "models/sub_pool_redraw.hpp"

#include <algorithm>

#include "models/bracket_rules.hpp"
#include "models/expected.hpp"
#include "models/helpers.hpp"
#include "models/medal_kinds.hpp"
#include "models/medal_standings.hpp"

namespace quorvanel::models::event_classes {

namespace {

namespace rules = bracket_rules;
using medal_kinds::KataMedalKind;
using medal_kinds::KumiteMedalKind;

template <class Kind>
struct Redraw {
    using Node = typename Kind::Node;
    using Pool = typename Kind::Pool;
    using Standing = typename Kind::Standing;
    using Outcome = PoolRedraw<Pool>;
    using Place = std::optional<Node>;

    Connection& db;
    const EventClass& event_class;
    rules::ClassTerms terms = rules::class_terms(event_class);

    std::expected<std::vector<Pool>, DbError> elimination_pools() {
        return Kind::stage_pools(db, event_class.id, "elimination");
    }
    // The old pool as it was, removed with its nodes.
    std::expected<Outcome, DbError> remove(std::int32_t number) {
        return Outcome{std::nullopt, TRY(Kind::delete_pool(db, event_class.id, number))};
    }
    Pool new_pool(std::int32_t number) const {
        Pool pool;
        pool.id = new_row_id();
        pool.event_class_id = event_class.id;
        pool.pool = number;
        pool.finalized = false;
        pool.checksum = generate_checksum(thread_random());
        return pool;
    }
    std::expected<Place, DbError> winner_of_pool(std::int32_t number) {
        auto pool = TRY(Kind::pool_by_number(db, event_class.id, number));
        if (!pool) return Place();
        return medal_kinds::pool_winner<Kind>(db, *pool);
    }

    std::expected<Outcome, DbError> semifinal(bool left) {
        const std::int32_t number = left ? rules::SEMIFINAL_LEFT : rules::SEMIFINAL_RIGHT;
        Outcome outcome = TRY(remove(number));
        const auto elimination = TRY(elimination_pools());
        const auto n = static_cast<std::int32_t>(elimination.size());
        if (n < 3) return outcome;  // one or two pools meet in their own final
        const std::int32_t b = rules::first_half_size(n);
        std::vector<Node> winners = left ? TRY(Kind::winners_below(db, event_class.id, b))
                                         : TRY(Kind::winners_from(db, event_class.id, b));
        // Decided roots of follow-up pools are no elimination winners.
        std::erase_if(winners, [&](const Node& node) {
            return std::ranges::none_of(elimination,
                                        [&](const Pool& p) { return p.id == Kind::pool_id(node); });
        });
        if (winners.size() == static_cast<std::size_t>(left ? b : n - b))
            outcome.new_tournament = TRY(Kind::create_tree(db, new_pool(number), winners));
        return outcome;
    }

    // The winner of the first pool of the pair stands aka, the second's ao.
    std::expected<Outcome, DbError> final_pool() {
        Outcome outcome = TRY(remove(rules::FINAL));
        const auto n = static_cast<std::int32_t>(TRY(elimination_pools()).size());
        const Place first = TRY(winner_of_pool(medal_kinds::half_pool_of(n, true)));
        const Place second = TRY(winner_of_pool(medal_kinds::half_pool_of(n, false)));
        if (first && second)
            outcome.new_tournament = TRY(Kind::create_ladder(db, new_pool(rules::FINAL), {*second, *first}));
        return outcome;
    }

    // The ladder of the athletes whom the half's finalist beat before the match that made him
    // finalist; the last beaten meet first.
    std::expected<Outcome, DbError> repechage(std::string_view side) {
        const auto n = static_cast<std::int32_t>(TRY(elimination_pools()).size());
        const bool left = side == standings::LEFT;
        const std::int32_t number = left ? rules::REPECHAGE_LEFT : rules::REPECHAGE_RIGHT;
        Outcome outcome = TRY(remove(number));
        const std::int32_t finalist_pool = n == 1 ? 0 : medal_kinds::half_pool_of(n, left);
        auto pool = TRY(Kind::pool_by_number(db, event_class.id, finalist_pool));
        if (!pool) return std::unexpected(DbError::not_found());
        const auto list = TRY(Kind::standings(db, *pool));
        const auto beaten = n == 1 ? standings::find_bronze_on_side(std::span<const Standing>(list), side)
                                   : standings::find_silver_standing(std::span<const Standing>(list));
        if (!beaten || !beaten->parent_id) return outcome;
        const Node finalist = TRY(Kind::find_node(db, *beaten->parent_id));
        const auto entrants =
            TRY(medal_kinds::ladder_entrants<Kind>(db, event_class, n, *pool, finalist, n == 1, left));
        if (entrants) outcome.new_tournament = TRY(Kind::create_ladder(db, new_pool(number), *entrants));
        return outcome;
    }

    // The node where a pool's standing was reached: the runner-up below the final, a semifinal loser.
    std::expected<Place, DbError> node_of(const std::optional<Standing>& standing) {
        if (!standing) return Place();
        return Place(TRY(Kind::find_node(db, standing->id)));
    }

    // A half's place in the bronze final: under referchange the winner of its repechage ladder where
    // one was drawn; otherwise the half's runner-up, as the engines seat it. With one elimination
    // pool the runner-up (a semifinal loser) enters only in mode "single".
    std::expected<Place, DbError> bronze_place(std::int32_t n, bool left, const std::optional<Pool>& pool0) {
        if (terms.referchange) {
            auto ladder = TRY(Kind::pool_by_number(db, event_class.id,
                                                   left ? rules::REPECHAGE_LEFT : rules::REPECHAGE_RIGHT));
            if (ladder) return medal_kinds::pool_winner<Kind>(db, *ladder);
        }
        if (n == 1) {
            if (!terms.single) return Place();
            const auto list = TRY(Kind::standings(db, *pool0));
            return node_of(standings::find_bronze_on_side(std::span<const Standing>(list),
                                                          left ? standings::LEFT : standings::RIGHT));
        }
        auto pool = TRY(Kind::pool_by_number(db, event_class.id, medal_kinds::half_pool_of(n, left)));
        if (!pool) return Place();
        const auto list = TRY(Kind::standings(db, *pool));
        return node_of(standings::find_silver_standing(std::span<const Standing>(list)));
    }

    // The left entrant stands aka, the right ao.
    std::expected<Outcome, DbError> bronze_final() {
        Outcome outcome = TRY(remove(rules::BRONZE_FINAL));
        const auto n = static_cast<std::int32_t>(TRY(elimination_pools()).size());
        std::optional<Pool> pool0;
        if (n == 1) {
            pool0 = TRY(Kind::pool_by_number(db, event_class.id, 0));
            if (!pool0) return std::unexpected(DbError::not_found());
        }
        const Place left = TRY(bronze_place(n, true, pool0));
        const Place right = TRY(bronze_place(n, false, pool0));
        if (left && right)
            outcome.new_tournament =
                TRY(Kind::create_ladder(db, new_pool(rules::BRONZE_FINAL), {*right, *left}));
        return outcome;
    }
};

// A class is redrawn only when regular; kumite classes on the kumite tables, every other on the kata
// tables.
template <class Run>
std::expected<SubPoolRedraw, DbError> on_tables(const EventClass& event_class, Connection& db, Run&& run) {
    if (event_class.sub_category != "regular") return SubPoolRedraw(std::monostate{});
    if (event_class.type_ == "kumite") {
        Redraw<KumiteMedalKind> redraw{db, event_class};
        return SubPoolRedraw(TRY(run(redraw)));
    }
    Redraw<KataMedalKind> redraw{db, event_class};
    return SubPoolRedraw(TRY(run(redraw)));
}

}  // namespace

std::expected<SubPoolRedraw, DbError> redraw_semifinal_pool(const EventClass& event_class, Connection& db,
                                                            std::string_view side) {
    return on_tables(event_class, db, [&](auto& r) { return r.semifinal(side == standings::LEFT); });
}

std::expected<SubPoolRedraw, DbError> redraw_final_pool(const EventClass& event_class, Connection& db) {
    return on_tables(event_class, db, [](auto& r) { return r.final_pool(); });
}

std::expected<SubPoolRedraw, DbError> redraw_repechage_pool(const EventClass& event_class, Connection& db,
                                                            std::string_view side) {
    if (event_class.tournament_system != "referchange") return SubPoolRedraw(std::monostate{});
    return on_tables(event_class, db, [&](auto& r) { return r.repechage(side); });
}

std::expected<SubPoolRedraw, DbError> redraw_bronze_final_pool(const EventClass& event_class,
                                                               Connection& db) {
    // Unlike the other redraws, a class of neither type is not taken for kata.
    if (event_class.type_ != "kata" && event_class.type_ != "kumite") return SubPoolRedraw(std::monostate{});
    return on_tables(event_class, db, [](auto& r) { return r.bronze_final(); });
}

}  // namespace quorvanel::models::event_classes
