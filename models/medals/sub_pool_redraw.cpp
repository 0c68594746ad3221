/*
 * Redraws one follow-up pool of a regular class by removing the stored pool of its number and
 * drawing a new one from the entrants the bracket engine names. Each public function checks
 * whether the class is redrawn at all, and on_tables then picks the class's tree, loads the class
 * and runs one member of Redraw on it. An Outcome travels through that member: remove fills in the
 * old pool, draw the new one. Since removal comes first, an error in a later step leaves the pool
 * deleted until the caller rolls back its savepoint.
 */
#include "models/medals/sub_pool_redraw.hpp"

#include "models/brackets/bracket_kinds.hpp"
#include "models/brackets/bracket_rules.hpp"
#include "models/db/expected.hpp"

namespace quorvanel::models::event_classes {

namespace {

namespace rules = bracket_rules;

template <class Kind>
struct RedrawOf {
    using type = PoolRedraw<typename Kind::Pool>;
};
// Team kumite needs a type of its own because its redraw carries the same pool record as plain
// kumite. With PoolRedraw for both, the result variant could not tell the two apart.
template <>
struct RedrawOf<KumiteGroupKind> {
    using type = KumiteGroupRedraw;
};

// A redraw removes the class's pool of its number and stores a new one from the entrants the bracket
// engine names for it now.
template <class Kind>
struct Redraw {
    using Engine = BracketEngine<Kind>;
    using Node = typename Kind::Node;
    using Pool = typename Kind::Pool;
    using Outcome = typename RedrawOf<Kind>::type;

    Connection& db;
    typename Engine::Class cls;

    std::int32_t elimination_count() const { return cls.elimination_count(); }

    // The old pool as it was, removed with its nodes.
    [[nodiscard]] std::expected<Outcome, DbError> remove(std::int32_t number) {
        Outcome outcome;
        outcome.replaced_tournament = TRY(Kind::delete_pool(db, cls.event_class.id, number));
        return outcome;
    }
    [[nodiscard]] std::expected<Outcome, DbError> draw(Outcome outcome, std::int32_t number,
                                                       const typename Engine::Entrants& entrants, bool tree) {
        // Without entrants the outcome goes back with only the replaced pool in it, so the class
        // is then left without a pool of this number.
        if (!entrants) return outcome;
        const Pool pool = Engine::new_pool(cls, number);
        // Only the semifinal pools pass true and are drawn as trees; the repechage, the bronze
        // final and the final are stored as ladders.
        outcome.new_tournament = tree ? TRY(Kind::create_tree(db, pool, *entrants))
                                      : TRY(Kind::create_ladder(db, pool, *entrants));
        return outcome;
    }

    [[nodiscard]] std::expected<Outcome, DbError> semifinal(bool left) {
        const std::int32_t number = left ? rules::SEMIFINAL_LEFT : rules::SEMIFINAL_RIGHT;
        Outcome outcome = TRY(remove(number));
        return draw(std::move(outcome), number, TRY(Engine::semifinal_entrants(db, cls, left)), true);
    }

    [[nodiscard]] std::expected<Outcome, DbError> final_pool() {
        Outcome outcome = TRY(remove(rules::FINAL));
        // Which two pools feed the final depends on how many elimination pools the class has, so
        // the pair is asked for on each redraw.
        const auto [a, b] = rules::final_pools(elimination_count());
        return draw(std::move(outcome), rules::FINAL, TRY(Engine::final_entrants(db, cls, a, b)), false);
    }

    // The node that holds a half's finalist: the half's semifinal node with one elimination pool,
    // else the root of the half's pool; none while that match is undecided.
    [[nodiscard]] std::expected<std::optional<Node>, DbError> finalist_node(const Pool& pool, bool left) {
        auto root = TRY(Kind::root(db, pool));
        if (!root) return std::nullopt;
        std::optional<Node> node = root;
        // With one elimination pool both halves meet in its root, so the root stands for the whole
        // pool and each half's finalist is one level down: the left child for left, the right
        // child otherwise.
        if (elimination_count() == 1) {
            const auto& child = left ? root->lft_uuid : root->rgt_uuid;
            if (!child) return std::nullopt;
            node = TRY(Kind::find_node(db, *child));
        }
        if (!Kind::holds(*node)) return std::nullopt;
        return node;
    }

    [[nodiscard]] std::expected<Outcome, DbError> repechage(bool left) {
        const std::int32_t number = left ? rules::REPECHAGE_LEFT : rules::REPECHAGE_RIGHT;
        Outcome outcome = TRY(remove(number));
        const auto pool = TRY(
            Kind::pool_by_number(db, cls.event_class.id, rules::finalist_pool_of(elimination_count(), left)));
        // By now the old ladder is already deleted, so this error relies on the caller's rollback
        // to bring it back. An undecided finalist, below, is no error: the ladder just stays
        // removed.
        if (!pool) return std::unexpected(DbError::not_found());
        const auto finalist = TRY(finalist_node(*pool, left));
        if (!finalist) return outcome;
        return draw(std::move(outcome), number, TRY(Engine::repechage_entrants(db, cls, *pool, *finalist)),
                    false);
    }

    [[nodiscard]] std::expected<Outcome, DbError> bronze_final() {
        Outcome outcome = TRY(remove(rules::BRONZE_FINAL));
        // The lookup runs only for a class with one elimination pool; with any other count a
        // missing pool 0 is not checked here.
        if (elimination_count() == 1 && !TRY(Kind::pool_by_number(db, cls.event_class.id, 0)))
            return std::unexpected(DbError::not_found());
        return draw(std::move(outcome), rules::BRONZE_FINAL,
                    TRY(Engine::bronze_final_entrants(db, cls, false)), false);
    }
};

// A class is redrawn only when regular, on the tree its pools are drawn on.
template <class Run>
std::expected<SubPoolRedraw, DbError> on_tables(const EventClass& event_class, Connection& db, Run&& run) {
    // Returning before the class is loaded means nothing is deleted; the monostate tells the
    // caller so.
    if (event_class.sub_category != "regular") return SubPoolRedraw(std::monostate{});
    return on_class_tree<SubPoolRedraw>(
        db, event_class, [&]<class Kind>(Kind) -> std::expected<SubPoolRedraw, DbError> {
            // The lambda is instantiated once per tree, so run must accept a Redraw of any kind.
            // The type of its outcome selects the variant's alternative.
            Redraw<Kind> redraw{db, TRY(BracketEngine<Kind>::load_class(db, event_class))};
            return SubPoolRedraw(TRY(run(redraw)));
        });
}

}  // namespace

std::expected<SubPoolRedraw, DbError> redraw_semifinal_pool(const EventClass& event_class, Connection& db,
                                                            std::string_view side) {
    return on_tables(event_class, db, [&](auto& r) { return r.semifinal(side == LEFT_SIDE); });
}

std::expected<SubPoolRedraw, DbError> redraw_final_pool(const EventClass& event_class, Connection& db) {
    return on_tables(event_class, db, [](auto& r) { return r.final_pool(); });
}

std::expected<SubPoolRedraw, DbError> redraw_repechage_pool(const EventClass& event_class, Connection& db,
                                                            std::string_view side) {
    // A class on another system keeps whatever repechage ladders it has, as this returns before
    // the removal.
    if (event_class.tournament_system != "referchange") return SubPoolRedraw(std::monostate{});
    return on_tables(event_class, db, [&](auto& r) { return r.repechage(side == LEFT_SIDE); });
}

std::expected<SubPoolRedraw, DbError> redraw_bronze_final_pool(const EventClass& event_class,
                                                               Connection& db) {
    // Unlike the other redraws, a class of neither type is not taken for kata.
    if (event_class.type_ != "kata" && event_class.type_ != "kumite") return SubPoolRedraw(std::monostate{});
    return on_tables(event_class, db, [](auto& r) { return r.bronze_final(); });
}

}  // namespace quorvanel::models::event_classes
