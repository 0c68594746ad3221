#pragma once
// Loaders of whole rows of one table under one filter, for the command layer's full data of a class,
// the venue server's class page, the event and class lists and the partial storing of a draw. A loader
// neither joins nor orders: callers load the parents, pass their keys to the children's loader and pair
// the rows themselves, one statement per level. Rows come in the engine's order.

#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "models/db/db_error.hpp"
#include "models/db/sqlite.hpp"
#include "models/tables/records.hpp"

namespace quorvanel::models {

[[nodiscard]] std::expected<std::vector<Event>, DbError> load_all_events(Connection& db);
[[nodiscard]] std::expected<std::vector<EventClass>, DbError> load_event_classes_of_event(
    Connection& db, std::int64_t event_id);
[[nodiscard]] std::expected<std::vector<KataTournament>, DbError> load_kata_tournaments_of_event_class(
    Connection& db, std::int64_t event_class_id);
[[nodiscard]] std::expected<std::vector<KumiteTournament>, DbError> load_kumite_tournaments_of_event_class(
    Connection& db, std::int64_t event_class_id);
[[nodiscard]] std::expected<std::vector<MedalAwardee>, DbError> load_medal_awardees_of_event_class(
    Connection& db, std::int64_t event_class_id);

// Children of the given parents, one key per parent in the parents' order; no parent, no row.
[[nodiscard]] std::expected<std::vector<KataBracket>, DbError> load_kata_brackets_of_tournaments(
    Connection& db, std::span<const KataTournament> tournaments);
inline constexpr auto& load_kata_brackets_of_tournaments_for_stream = load_kata_brackets_of_tournaments;
[[nodiscard]] std::expected<std::vector<KumiteBracket>, DbError> load_kumite_brackets_of_tournaments(
    Connection& db, std::span<const KumiteTournament> tournaments);
inline constexpr auto& load_kumite_brackets_of_tournaments_for_stream = load_kumite_brackets_of_tournaments;
[[nodiscard]] std::expected<std::vector<KumiteGroupBracket>, DbError>
load_kumite_group_brackets_of_tournaments(Connection& db, std::span<const KumiteTournament> tournaments);
[[nodiscard]] std::expected<std::vector<KataBracketScore>, DbError> load_kata_bracket_scores_of_brackets(
    Connection& db, std::span<const KataBracket> brackets);
inline constexpr auto& load_kata_bracket_scores_of_brackets_for_stream = load_kata_bracket_scores_of_brackets;
[[nodiscard]] std::expected<std::vector<KumiteScoreHistory>, DbError>
load_kumite_score_histories_of_brackets_for_stream(Connection& db, std::span<const KumiteBracket> brackets);

// The loaded team-kumite nodes, referred to in their order without copying them.
using KumiteGroupBracketRefs = std::vector<std::reference_wrapper<const KumiteGroupBracket>>;
[[nodiscard]] KumiteGroupBracketRefs collect_kumite_group_bracket_refs(
    std::span<const KumiteGroupBracket> brackets);
[[nodiscard]] std::expected<std::vector<KumiteGroupMatch>, DbError> load_kumite_group_matches_of_brackets(
    Connection& db, const KumiteGroupBracketRefs& brackets);
// The sides of the bouts: every bout's left side id, then every bout's right side id.
[[nodiscard]] std::expected<std::vector<KumiteGroupSide>, DbError> load_kumite_group_sides_of_matches(
    Connection& db, std::span<const KumiteGroupMatch> matches);
[[nodiscard]] std::expected<std::vector<KumiteGroupScore>, DbError> load_kumite_group_scores_of_sides(
    Connection& db, std::span<const KumiteGroupSide> sides);
[[nodiscard]] std::expected<std::vector<AthleteTeam>, DbError> load_athlete_teams_by_ids(
    Connection& db, std::span<const std::int32_t> ids);
[[nodiscard]] std::expected<std::vector<ContingentTeam>, DbError> load_contingent_teams_by_ids(
    Connection& db, std::span<const std::int32_t> ids);

// The nodes of a tournament that hold no participant. For kata that is neither an athlete nor a team:
// a node that holds one of them is taken, so a partial save never overwrites a team kata node that
// already has its team.
[[nodiscard]] std::expected<std::vector<KumiteBracket>, DbError> load_open_kumite_slots(
    Connection& db, std::string_view kumite_tournament_id);
[[nodiscard]] std::expected<std::vector<KataBracket>, DbError> load_open_kata_slots(
    Connection& db, std::string_view kata_tournament_id);

}  // namespace quorvanel::models
