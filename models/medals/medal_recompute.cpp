#include "models/medals/medal_recompute.hpp"

#include <algorithm>
#include <tuple>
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
// nodes as they stand now. An undecided match gives nothing, but for the bronze final's row below.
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

    // Rows are gathered first and written in the order the lists and pushes show medals: under the
    // regular rule the bronzes of the follow-up pools (repechage ladders, bronze final) first, then
    // the rest gold, silver, bronze; under the other rules pool by pool, gold, silver, bronze. A
    // semifinal loser of the root's left half comes before the right half's.
    struct Pending {
        int phase = 0;
        std::size_t group = 0;
        std::int32_t type = 0;
        int half = 0;
        MedalAwardee row;
    };
    const bool regular = terms.rule == rules::ClassRule::Regular;
    std::vector<Pending> pending;
    for (std::size_t rank = 0; rank < pools.size(); ++rank) {
        const auto& pool = pools[rank];
        auto nodes = TRY(Kind::nodes_of_pool(db, pool));
        std::ranges::sort(nodes, {}, [](const Node& n) { return n.match_num.value_or(0); });
        std::unordered_map<std::string, const Node*> by_id;
        for (const Node& n : nodes) by_id.emplace(n.id, &n);
        const auto find = [&](const std::optional<std::string>& id) -> const Node* {
            if (!id) return nullptr;
            const auto it = by_id.find(*id);
            return it == by_id.end() ? nullptr : it->second;
        };
        const bool follow_up_bronze = pool.pool >= 1000 && pool.pool < 10000;
        // The bronze final's bronze is listed while it is still fought, for nobody yet (awardee 0,
        // no texts): the service expects a class's bronze of mode "single" from the moment the
        // pool is drawn, and its decision then fills the row's place.
        if (regular && terms.single && pool.pool == rules::BRONZE_FINAL) {
            const auto root = std::ranges::find_if(nodes, [](const Node& n) { return !n.parent_id; });
            if (root == nodes.end()) return std::unexpected(DbError::not_found());
            if (!Kind::holds(*root)) {
                auto open = TRY(Kind::medal_for(*root, event_class, rules::BRONZE));
                open.awardee_id = 0;
                open.athlete_name.reset();
                open.athlete_nickname.reset();
                open.athlete_school.reset();
                open.athlete_contingent.reset();
                pending.push_back({0, 0, rules::BRONZE, 0, std::move(open)});
            }
        }
        for (const Node& match : nodes) {
            const Node* aka = find(match.lft_uuid);
            const Node* ao = find(match.rgt_uuid);
            if (!aka || !ao || !Kind::holds(match)) continue;
            auto facts = Engine::facts_of(cls, pool.pool, match, find(match.parent_id));
            TRY(Engine::read_opponents(db, cls, pool, match, facts));
            const bool aka_won = Engine::winner_is_aka(match, *aka, *ao);
            const int half = facts.semifinal && !facts.left_half ? 1 : 0;
            for (auto& medal :
                 TRY(Engine::medal_rows(facts, event_class, aka_won ? *aka : *ao, aka_won ? *ao : *aka)))
                pending.push_back({regular && !follow_up_bronze ? 1 : 0, regular ? 0 : rank, medal.type_,
                                   half, std::move(medal)});
        }
    }
    std::ranges::stable_sort(pending, {},
                             [](const Pending& p) { return std::tuple(p.phase, p.group, p.type, p.half); });
    std::vector<MedalAwardee> written;
    written.reserve(pending.size());
    for (auto& p : pending) {
        // A fresh id at the time of writing, so that the ids (time-ordered) follow the rows' order.
        p.row.id = new_medal_awardee().id;
        written.push_back(TRY(insert_medal_awardee(db, p.row)));
    }
    return written;
}

}  // namespace

std::expected<std::vector<MedalAwardee>, DbError> recompute_event_class_medals(
    Connection& db, const EventClass& event_class) {
    TRY(find_event(db, event_class.event_id));
    if (event_class.type_ != "kata" && event_class.type_ != "kumite") return std::vector<MedalAwardee>();
    const auto terms = rules::recheck_terms(event_class);
    return on_class_tree<std::vector<MedalAwardee>>(
        db, event_class, [&]<class Kind>(Kind) { return recompute<Kind>(db, event_class, terms); });
}

}  // namespace quorvanel::models::event_classes
