#include "models/aggregates/draw_store.hpp"

#include <string_view>
#include <type_traits>
#include <unordered_map>

#include "models/db/expected.hpp"
#include "models/sql/changesets.hpp"
#include "models/sql/runnable.hpp"
#include "models/aggregates/class_loaders.hpp"
#include "models/aggregates/class_store.hpp"
#include "models/aggregates/team_store.hpp"
#include "models/tables/kata_bracket_scores.hpp"
#include "models/tables/kata_brackets.hpp"
#include "models/tables/kata_tournaments.hpp"
#include "models/tables/kumite_brackets.hpp"
#include "models/tables/kumite_group_brackets.hpp"
#include "models/tables/kumite_group_matches.hpp"
#include "models/tables/kumite_group_scores.hpp"
#include "models/tables/kumite_group_side.hpp"
#include "models/tables/kumite_tournaments.hpp"
#include "models/tables/medal_awardees.hpp"

namespace quorvanel::models {

namespace {

using Teams = std::optional<std::vector<ContingentTeamMembers>>;

template <class T>
constexpr bool is_kata_pools = std::is_same_v<T, std::vector<KataData>>;
template <class T>
constexpr bool is_group_pools = std::is_same_v<T, std::vector<KumiteGroupData>>;

[[nodiscard]] std::expected<void, DbError> run_statement(Connection& db, const Sql& s) {
    TRY(execute(db, s));
    return {};
}

// downloaded_at always; drawn_at only when the draw has one, so a draw without it keeps the stored one.
[[nodiscard]] std::expected<void, DbError> stamp_draw_times(Connection& db, const EventClass& event_class,
                                                            const DateTime& downloaded_at) {
    const EventClassDrawChangeset change{downloaded_at, event_class.drawn_at};
    Sql s;
    s.sql("UPDATE ").ident(tables::event_classes.name).sql(" SET ");
    TRY(write_present_set_list(s, changesets::event_class_draw, change));
    write_where(s, eq(tables::event_classes["id"], event_class.id));
    return run_statement(db, s);
}

// The stored pools of the draw's kind go with what hangs on them; in team classes the class's teams
// go too, so that the draw's teams can take their ids again.
[[nodiscard]] std::expected<void, DbError> delete_stored_pools(Connection& db, std::int64_t event_class_id,
                                                               const EventClassData& data) {
    const bool kata = std::holds_alternative<std::vector<KataData>>(data.pools);
    const bool group = std::holds_alternative<std::vector<KumiteGroupData>>(data.pools);
    Sql pools;
    if (kata)
        write_delete_kata_tournaments_by_event_class(pools, event_class_id);
    else
        write_delete_kumite_tournaments_by_event_class(pools, event_class_id);
    TRY(run_statement(db, pools));
    if (kata || group) {
        Sql teams;
        write_delete_contingent_teams_by_event_class(teams, event_class_id);
        TRY(run_statement(db, teams));
    }
    return {};
}

template <class Row, class W>
std::expected<void, DbError> insert_rows(Connection& db, const std::vector<Row>& rows, W&& write) {
    TRY(insert_all(db, std::span<const Row>(rows), std::forward<W>(write)));
    return {};
}

// A kata pool row, its nodes (no scoring mode: the operator picks it here) and their jury marks, which
// count as locked; the teams, when given, between the pool row and the nodes that name them.
[[nodiscard]] std::expected<void, DbError> store_kata_pool(Connection& db, const KataData& pool,
                                                           const TeamRows* teams) {
    TRY(run(db, kata_tournaments::write_insert_kata_tournaments(pool.tournament)));
    std::vector<KataBracket> nodes;
    std::vector<KataBracketScore> scores;
    nodes.reserve(pool.brackets.size());
    for (const auto& node : pool.brackets) {
        nodes.push_back(node.bracket);
        nodes.back().scoring_mode.reset();
        for (const auto& score : node.scores)
            scores.push_back({score.id, score.jury, node.bracket.id, score.tech, score.atlh, true});
    }
    if (teams != nullptr) TRY(store_team_rows(db, *teams));
    TRY(insert_rows(db, nodes, kata_brackets::write_insert_kata_brackets));
    TRY(insert_rows(db, scores, kata_bracket_scores::write_insert_kata_bracket_scores));
    return {};
}

// The bouts of one team-match node with their sides and points. Sides are stored first, since bouts
// and points name them; a stored side with a downloaded id is removed (with what names it) before.
[[nodiscard]] std::expected<void, DbError> store_group_bouts(Connection& db,
                                                             const KumiteGroupBracketData& node) {
    std::vector<KumiteGroupMatch> bouts;
    std::vector<KumiteGroupSide> sides;
    std::vector<KumiteGroupScore> points;
    bouts.reserve(node.matches.size());
    sides.reserve(2 * node.matches.size());
    for (const auto& bout : node.matches) {
        bouts.push_back(bout.match);
        for (const KumiteGroupSideData* side : {&bout.lft_side, &bout.rgt_side}) {
            sides.push_back(side->side);
            points.insert(points.end(), side->scores.begin(), side->scores.end());
        }
    }
    Sql stale;
    write_delete_kumite_group_sides_by_ids(stale, collect_group_side_ids(sides));
    TRY(run_statement(db, stale));
    TRY(insert_rows(db, sides, kumite_group_side::write_insert_kumite_group_sides));
    TRY(insert_rows(db, bouts, kumite_group_matches::write_insert_kumite_group_matches));
    TRY(insert_rows(db, points, kumite_group_scores::write_insert_kumite_group_scores));
    return {};
}

// Removes rows that carry the downloaded team and member ids wherever they are stored.
[[nodiscard]] std::expected<void, DbError> delete_teams_by_ids(Connection& db, const TeamRows& rows) {
    std::vector<std::int32_t> member_ids;
    member_ids.reserve(rows.members.size());
    for (const auto& m : rows.members) member_ids.push_back(m.id);
    std::vector<std::int32_t> team_ids;
    team_ids.reserve(rows.teams.size());
    for (const auto& t : rows.teams) team_ids.push_back(t.id);
    Sql members;
    write_delete_athlete_team_by_ids(members, member_ids);
    TRY(run_statement(db, members));
    Sql teams;
    write_delete_contingent_teams_by_ids(teams, team_ids);
    return run_statement(db, teams);
}

}  // namespace

std::expected<bool, DbError> holds_pools_of_kind(Connection& db, std::int64_t event_class_id,
                                                 const EventClassData& data) {
    if (std::holds_alternative<std::vector<KataData>>(data.pools))
        return !TRY(load_kata_tournaments_of_event_class(db, event_class_id)).empty();
    return !TRY(load_kumite_tournaments_of_event_class(db, event_class_id)).empty();
}

std::vector<KumiteBracket> to_new_kumite_brackets(std::span<const KumiteBracket> nodes) {
    std::vector<KumiteBracket> rows(nodes.begin(), nodes.end());
    for (auto& row : rows) row.vr_status = true;
    return rows;
}

std::vector<KumiteGroupBracket> to_new_kumite_group_brackets(std::span<const KumiteGroupBracketData> nodes) {
    std::vector<KumiteGroupBracket> rows;
    rows.reserve(nodes.size());
    for (const auto& node : nodes) rows.push_back(node.bracket);
    return rows;
}

std::vector<std::string> collect_group_side_ids(std::span<const KumiteGroupSide> sides) {
    std::vector<std::string> ids;
    ids.reserve(sides.size());
    for (const auto& side : sides) ids.push_back(side.id);
    return ids;
}

std::expected<void, DbError> store_kumite_pools(Connection& db, std::span<const KumiteData> pools) {
    for (const auto& pool : pools) {
        TRY(run(db, kumite_tournaments::write_insert_kumite_tournaments(pool.tournament)));
        TRY(insert_rows(db, to_new_kumite_brackets(pool.brackets),
                        kumite_brackets::write_insert_kumite_brackets));
    }
    return {};
}

std::expected<void, DbError> store_kata_pools(Connection& db, std::span<const KataData> pools,
                                              const Teams& teams) {
    const TeamRows rows = team_rows(teams);
    for (std::size_t i = 0; i < pools.size(); ++i)
        TRY(store_kata_pool(db, pools[i], i == 0 && teams ? &rows : nullptr));
    return {};
}

std::expected<void, DbError> store_kumite_group_pools(Connection& db, std::span<const KumiteGroupData> pools,
                                                      const Teams& teams, bool replacing) {
    const TeamRows rows = team_rows(teams);
    for (std::size_t i = 0; i < pools.size(); ++i) {
        const auto& pool = pools[i];
        TRY(run(db, kumite_tournaments::write_insert_kumite_tournaments(pool.tournament)));
        if (i == 0) {
            // Only while the class's pools are replaced: a team deleted by id takes with it the kata
            // nodes that name it, which must never happen to a tree that is kept.
            if (replacing) TRY(delete_teams_by_ids(db, rows));
            TRY(store_team_rows(db, rows));
        }
        TRY(insert_rows(db, to_new_kumite_group_brackets(pool.brackets),
                        kumite_group_brackets::write_insert_kumite_group_brackets));
        for (const auto& node : pool.brackets) TRY(store_group_bouts(db, node));
    }
    return {};
}

std::expected<void, DbError> store_downloaded_draw(Connection& db, const SaveEventClassBrackets& draw,
                                                   StoredPools stored, const DateTime& downloaded_at) {
    const EventClass& event_class = draw.event_class;
    TRY(stamp_draw_times(db, event_class, downloaded_at));
    TRY(medal_awardees::replace_medal_awardees_of_event_class(db, event_class.id, draw.medals));
    if (stored == StoredPools::Keep) return {};
    if (stored == StoredPools::Replace) TRY(delete_stored_pools(db, event_class.id, draw.data));
    const bool replacing = stored == StoredPools::Replace;
    return std::visit(
        [&]<class Pools>(const Pools& pools) -> std::expected<void, DbError> {
            if constexpr (is_kata_pools<Pools>)
                return store_kata_pools(db, pools, draw.teams);
            else if constexpr (is_group_pools<Pools>)
                return store_kumite_group_pools(db, pools, draw.teams, replacing);
            else
                return store_kumite_pools(db, pools);
        },
        draw.data.pools);
}

// ---- partial draws ----

namespace {

KumiteBracketChangeset fill_of(const KumiteBracket& n) {
    return {n.athlete_id,
            n.athlete_contingent,
            n.athlete_name,
            n.athlete_nickname,
            n.athlete_school,
            n.c1,
            n.c2,
            n.status,
            n.score,
            n.vr_status};
}

KataBracketChangeset fill_of(const KataBracket& n) {
    return {n.athlete_id,       n.athlete_contingent, n.athlete_name,
            n.athlete_nickname, n.athlete_school,     n.contingent_team_id,
            n.status,           n.total_score,        n.kata};
}

// What the merge needs of each kind of pool.
struct KumiteMerge {
    using Node = KumiteBracket;
    static const KumiteBracket& node(const KumiteBracketWithScores& n) { return n.bracket; }
    static auto find_pool(Connection& db, std::string_view id) {
        return run(db, kumite_tournaments::write_select_kumite_tournaments_by_id(id));
    }
    static auto open_nodes(Connection& db, std::string_view pool_id) {
        return load_open_kumite_slots(db, pool_id);
    }
    static bool holds_participant(const KumiteBracket& n) { return n.athlete_id.has_value(); }
    static void write_fill(Sql& s, const KumiteBracket& from, std::string_view id) {
        write_update_kumite_brackets(s, fill_of(from), id);
    }
    // The nodes of a new pool land in it, whatever pool they name, with the review allowance given.
    [[nodiscard]] static std::expected<void, DbError> store_new(Connection& db,
                                                                const PartialKumiteData& pool) {
        TRY(run(db, kumite_tournaments::write_insert_kumite_tournaments(pool.tournament)));
        std::vector<KumiteBracket> rows;
        rows.reserve(pool.brackets.size());
        for (const auto& n : pool.brackets) {
            rows.push_back(n.bracket);
            rows.back().kumite_tournament_id = pool.tournament.id;
            rows.back().vr_status = true;
        }
        return insert_rows(db, rows, kumite_brackets::write_insert_kumite_brackets);
    }
};

struct KataMerge {
    using Node = KataBracket;
    static const KataBracket& node(const KataBracketScores& n) { return n.bracket; }
    static auto find_pool(Connection& db, std::string_view id) {
        return run(db, kata_tournaments::write_select_kata_tournaments_by_id(id));
    }
    static auto open_nodes(Connection& db, std::string_view pool_id) {
        return load_open_kata_slots(db, pool_id);
    }
    static bool holds_participant(const KataBracket& n) {
        return n.athlete_id.has_value() || n.contingent_team_id.has_value();
    }
    static void write_fill(Sql& s, const KataBracket& from, std::string_view id) {
        write_update_kata_brackets(s, fill_of(from), id);
    }
    [[nodiscard]] static std::expected<void, DbError> store_new(Connection& db, const KataData& pool) {
        return store_kata_pool(db, pool, nullptr);
    }
};

template <class M, class Pool>
std::expected<void, DbError> merge_pools(Connection& db, std::span<const Pool> pools,
                                         PartialSaveOutcome& outcome) {
    for (const auto& pool : pools) {
        auto found = M::find_pool(db, pool.tournament.id);
        if (!found) {
            // Only a pool that is not there is new; any other failure ends the merge.
            if (!found.error().is_not_found()) return std::unexpected(std::move(found).error());
            TRY(M::store_new(db, pool));
            continue;
        }
        // The later of two payload nodes with one id wins.
        std::unordered_map<std::string_view, const typename M::Node*> twins;
        for (const auto& n : pool.brackets) twins.insert_or_assign(M::node(n).id, &M::node(n));
        const auto open_nodes = TRY(M::open_nodes(db, found->id));
        for (const auto& open : open_nodes) {
            auto twin = twins.find(open.id);
            if (twin == twins.end()) {
                outcome.unmatched_open_nodes.push_back(open.id);
                continue;
            }
            if (!M::holds_participant(*twin->second)) continue;
            Sql s;
            M::write_fill(s, *twin->second, open.id);
            TRY(run_statement(db, s));
        }
    }
    return {};
}

}  // namespace

std::expected<PartialSaveOutcome, DbError> merge_partial_draw(Connection& db,
                                                              const PartialEventClassData& data) {
    PartialSaveOutcome outcome;
    TRY(std::visit(
        [&]<class Pools>(const Pools& pools) -> std::expected<void, DbError> {
            using Pool = typename Pools::value_type;
            if constexpr (std::is_same_v<Pool, KataData>)
                return merge_pools<KataMerge>(db, std::span<const Pool>(pools), outcome);
            else
                return merge_pools<KumiteMerge>(db, std::span<const Pool>(pools), outcome);
        },
        data.pools));
    return outcome;
}

}  // namespace quorvanel::models
