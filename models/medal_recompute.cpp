/*
 * Works out a class's medals from the standings of its pools and inserts them one by one. The
 * entry function picks the kata or kumite adapter by type, and Recompute::run picks the rules by
 * sub-category: festivals go pool by pool, while a regular class takes the bronzes of its
 * follow-up pools before the medals of its other pools. Rows pass through write, which inserts and
 * collects them, so insertion order is also result order. The first error ends the run and leaves
 * earlier inserts to the caller's savepoint.
 */
#include "models/medal_recompute.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "models/bracket_rules.hpp"
#include "models/expected.hpp"
#include "models/helpers.hpp"
#include "models/medal_kinds.hpp"
#include "models/medal_standings.hpp"

namespace quorvanel::models::event_classes {

namespace {

namespace rules = bracket_rules;
using medal_kinds::medal_for;

template <class Kind>
class Recompute {
  public:
    using Node = typename Kind::Node;
    using Pool = typename Kind::Pool;
    using Standing = typename Kind::Standing;

    // Both arguments are kept as references, so they must outlive the object; the terms are
    // derived once and read by each later step.
    Recompute(Connection& db, const EventClass& event_class)
        : db_(db), class_(event_class), terms_(rules::class_terms(event_class)) {}

    std::expected<std::vector<MedalAwardee>, DbError> run() {
        if (class_.sub_category == "festival") {
            TRY(each_pool(false));
        } else if (class_.sub_category == "festival-4") {
            TRY(each_pool(true));
        } else if (class_.sub_category == "regular") {
            TRY(follow_up_bronzes());
            TRY(by_elimination_pools());
        }
        // The collected rows are moved out, so an instance serves a single run.
        return std::move(written_);
    }

  private:
    template <class From>
    std::expected<void, DbError> write(const std::optional<From>& from, std::int32_t type) {
        // An empty optional means nobody holds this place yet; it counts as success, which lets
        // callers pass a finder's result without checking it.
        if (!from) return {};
        const auto medal = TRY(medal_for<Kind>(*from, class_, type));
        written_.push_back(TRY(insert_medal_awardee(db_, medal)));
        return {};
    }
    std::expected<void, DbError> gold_and_silver(std::span<const Standing> list) {
        TRY(write(standings::find_gold_standing(list), rules::GOLD));
        return write(standings::find_silver_standing(list), rules::SILVER);
    }

    // Festival: gold and silver of every pool's final; festival-4 adds both semifinal losers, who
    // have their bronze as soon as their semifinal is decided.
    std::expected<void, DbError> each_pool(bool with_bronzes) {
        auto pools = TRY(Kind::pools_of_class(db_, class_.id));
        // Sorting by pool number fixes the insertion order, and with it the order of the returned
        // rows.
        std::ranges::sort(pools, {}, &Pool::pool);
        for (const Pool& pool : pools) {
            const auto list = TRY(Kind::standings(db_, pool));
            TRY(gold_and_silver(list));
            if (!with_bronzes) continue;
            TRY(write(standings::find_left_bronze_standing(std::span<const Standing>(list)), rules::BRONZE));
            TRY(write(standings::find_right_bronze_standing(std::span<const Standing>(list)), rules::BRONZE));
        }
        return {};
    }

    // The bronze medals that follow-up pools decide: the bronze final's winner, or under referchange
    // each repechage ladder's winner. An undecided pool gives nothing.
    std::expected<void, DbError> follow_up_bronzes() {
        std::vector<Pool> pools;
        // Mode "single" is tested first, so a class with both terms set takes its bronze from the
        // bronze final and its repechage pools are not read.
        if (terms_.single) {
            auto bronze_final = TRY(Kind::pool_by_number(db_, class_.id, rules::BRONZE_FINAL));
            if (bronze_final) pools.push_back(std::move(*bronze_final));
        } else if (terms_.referchange) {
            pools = TRY(Kind::stage_pools(db_, class_.id, "repechage"));
            std::ranges::sort(pools, {}, &Pool::pool);
        }
        for (const Pool& pool : pools)
            TRY(write(TRY(medal_kinds::pool_winner<Kind>(db_, pool)), rules::BRONZE));
        return {};
    }

    // A half's runner-up has the bronze unless a repechage ladder decides it (referchange, when the
    // finalist had beaten enough athletes) or the bronze final does (mode "single").
    std::expected<bool, DbError> runner_up_medals(const Pool& pool, const Standing& runner_up, bool semifinal,
                                                  bool left) {
        // Under "single" the answer is no, since the bronze final decides. Otherwise a runner-up
        // without a parent node has no finalist to look up and keeps the bronze.
        if (terms_.single || !runner_up.parent_id) return !terms_.single;
        // The parent of the node where the runner-up lost is the match the finalist won, so its
        // holder is the one whose earlier opponents count.
        const Node finalist = TRY(Kind::find_node(db_, *runner_up.parent_id));
        const auto ladder = TRY(
            medal_kinds::ladder_entrants<Kind>(db_, class_, elimination_, pool, finalist, semifinal, left));
        // An empty result means no ladder is drawn for this half, so the runner-up keeps the
        // bronze; a ladder means its winner gets it through follow_up_bronzes instead.
        return !ladder.has_value();
    }

    std::expected<void, DbError> by_elimination_pools() {
        // Must be set before runner_up_medals and half_pool_of are used, as both depend on the
        // number of elimination pools.
        elimination_ =
            static_cast<std::int32_t>(TRY(Kind::stage_pools(db_, class_.id, "elimination")).size());
        if (elimination_ == 1) {
            // The one pool is numbered 0 whatever its number was meant to be; another number is a
            // class out of order.
            auto pool = TRY(Kind::pool_by_number(db_, class_.id, 0));
            if (!pool) return std::unexpected(DbError::not_found());
            const auto list = TRY(Kind::standings(db_, *pool));
            TRY(gold_and_silver(list));
            // Left goes before right, so two bronzes are inserted in that order. Here the
            // runner-up of a half is the loser of its semifinal, hence the true passed for
            // semifinal.
            for (const bool left : {true, false}) {
                const auto bronze = standings::find_bronze_on_side(std::span<const Standing>(list),
                                                                   left ? standings::LEFT : standings::RIGHT);
                if (bronze && TRY(runner_up_medals(*pool, *bronze, true, left)))
                    TRY(write(bronze, rules::BRONZE));
            }
            return {};
        }
        auto final_pool = TRY(Kind::pool_by_number(db_, class_.id, rules::FINAL));
        // A class whose final pool is not drawn yet gets no gold or silver here, but its halves
        // can still give bronzes below.
        if (final_pool) TRY(gold_and_silver(TRY(Kind::standings(db_, *final_pool))));
        // The bronze final's medal was already written by follow_up_bronzes, so the halves give
        // nothing more.
        if (terms_.single) return {};
        for (const bool left : {true, false}) {
            auto pool =
                TRY(Kind::pool_by_number(db_, class_.id, medal_kinds::half_pool_of(elimination_, left)));
            if (!pool) continue;
            const auto list = TRY(Kind::standings(db_, *pool));
            // Second place in a half's pool is worth bronze in the class. With two elimination
            // pools the left half is pool 0: the loser of its final is the silver standing of that
            // list, yet is written as BRONZE.
            const auto runner_up = standings::find_silver_standing(std::span<const Standing>(list));
            if (runner_up && TRY(runner_up_medals(*pool, *runner_up, false, left)))
                TRY(write(runner_up, rules::BRONZE));
        }
        return {};
    }

    Connection& db_;
    const EventClass& class_;
    rules::ClassTerms terms_;
    // Stays 0 until by_elimination_pools counts the pools; any count other than 1, even 0, takes
    // the branch with a separate final pool.
    std::int32_t elimination_ = 0;
    std::vector<MedalAwardee> written_;
};

}  // namespace

std::expected<std::vector<MedalAwardee>, DbError> recompute_event_class_medals(
    Connection& db, const EventClass& event_class) {
    // The event itself is not used; the lookup only stops the run with its error before any medal
    // is written.
    TRY(find_event(db, event_class.event_id));
    if (event_class.type_ == "kata") return Recompute<medal_kinds::KataMedalKind>(db, event_class).run();
    if (event_class.type_ == "kumite") return Recompute<medal_kinds::KumiteMedalKind>(db, event_class).run();
    return std::vector<MedalAwardee>();
}

}  // namespace quorvanel::models::event_classes
