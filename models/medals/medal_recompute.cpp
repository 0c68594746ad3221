#include "models/medals/medal_recompute.hpp"

#include <algorithm>
#include <unordered_map>

#include "models/brackets/bracket_kinds.hpp"
#include "models/brackets/bracket_rules.hpp"
#include "models/db/expected.hpp"
#include "models/tables/events.hpp"
#include "models/tables/medal_awardees.hpp"

namespace quorvanel::models::event_classes {

namespace {

namespace rules = bracket_rules;

// Every decided match of the class replayed through the engine's medal rules, pools by number and
// matches by number: the medals a recheck writes are those the status engine gave, read from the
// nodes as they stand now. An undecided match gives nothing.
template <class Kind>
std::expected<std::vector<MedalAwardee>, DbError> recompute(Connection& db, const EventClass& event_class,
                                                            const rules::ClassTerms& terms) {
    using Engine = BracketEngine<Kind>;
    using Node = typename Kind::Node;
    auto cls = TRY(Engine::load_class(db, event_class));
    cls.terms = terms;
    auto pools = TRY(Kind::pools_of_class(db, event_class.id));
    std::ranges::sort(pools, {}, [](const auto& p) { return p.pool; });
    // The one elimination pool is numbered 0 whatever its number was meant to be; another number is a
    // class out of order.
    if (terms.rule == rules::ClassRule::Regular && cls.elimination_count() == 1 &&
        std::ranges::none_of(pools, [](const auto& p) { return p.pool == 0; }))
        return std::unexpected(DbError::not_found());

    std::vector<MedalAwardee> written;
    for (const auto& pool : pools) {
        auto nodes = TRY(Kind::nodes_of_pool(db, pool));
        std::ranges::sort(nodes, {}, [](const Node& n) { return n.match_num.value_or(0); });
        std::unordered_map<std::string, const Node*> by_id;
        for (const Node& n : nodes) by_id.emplace(n.id, &n);
        const auto find = [&](const std::optional<std::string>& id) -> const Node* {
            if (!id) return nullptr;
            const auto it = by_id.find(*id);
            return it == by_id.end() ? nullptr : it->second;
        };
        for (const Node& match : nodes) {
            const Node* aka = find(match.lft_uuid);
            const Node* ao = find(match.rgt_uuid);
            if (!aka || !ao || !Kind::holds(match)) continue;
            auto facts = Engine::facts_of(cls, pool.pool, match, find(match.parent_id));
            TRY(Engine::read_opponents(db, cls, pool, match, facts));
            const bool aka_won = Engine::winner_is_aka(match, *aka, *ao);
            for (const auto& medal :
                 TRY(Engine::medal_rows(facts, event_class, aka_won ? *aka : *ao, aka_won ? *ao : *aka)))
                written.push_back(TRY(insert_medal_awardee(db, medal)));
        }
    }
    return written;
}

}  // namespace

std::expected<std::vector<MedalAwardee>, DbError> recompute_event_class_medals(
    Connection& db, const EventClass& event_class) {
    TRY(find_event(db, event_class.event_id));
    const auto terms = rules::recheck_terms(event_class);
    if (!terms || (event_class.type_ != "kata" && event_class.type_ != "kumite"))
        return std::vector<MedalAwardee>();
    return on_class_tree<std::vector<MedalAwardee>>(
        db, event_class, [&]<class Kind>(Kind) { return recompute<Kind>(db, event_class, *terms); });
}

}  // namespace quorvanel::models::event_classes
