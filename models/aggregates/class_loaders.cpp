#include "models/aggregates/class_loaders.hpp"

#include <functional>
#include <optional>
#include <type_traits>

#include "models/sql/decode.hpp"
#include "models/sql/statement.hpp"
#include "models/sql/tables.hpp"

namespace quorvanel::models {

namespace {

// "SELECT <list> FROM `t`" and, when there is one, " WHERE (<condition>)"; every row decoded.
template <class L>
auto load(Connection& db, const L& layout, const std::optional<Condition>& where)
    -> std::expected<std::vector<typename L::Record>, DbError> {
    Sql s;
    write_select_from(s, layout.view());
    if (where) write_where(s, *where);
    return query_all(db, s, [&](const Row& row) { return decode_row(layout, row); });
}

// One key per parent, in the parents' order.
template <class Parent, class Member>
auto keys(std::span<const Parent> parents, Member member) {
    std::vector<std::remove_cvref_t<std::invoke_result_t<Member, const Parent&>>> out;
    out.reserve(parents.size());
    for (const auto& p : parents) out.push_back(std::invoke(member, p));
    return out;
}

}  // namespace

std::expected<std::vector<Event>, DbError> load_all_events(Connection& db) {
    return load(db, tables::events, std::nullopt);
}

std::expected<std::vector<EventClass>, DbError> load_event_classes_of_event(Connection& db,
                                                                            std::int64_t event_id) {
    return load(db, tables::event_classes, eq(tables::event_classes["event_id"], event_id));
}

std::expected<std::vector<KataTournament>, DbError> load_kata_tournaments_of_event_class(
    Connection& db, std::int64_t event_class_id) {
    return load(db, tables::kata_tournaments, eq(tables::kata_tournaments["event_class_id"], event_class_id));
}

std::expected<std::vector<KumiteTournament>, DbError> load_kumite_tournaments_of_event_class(
    Connection& db, std::int64_t event_class_id) {
    return load(db, tables::kumite_tournaments,
                eq(tables::kumite_tournaments["event_class_id"], event_class_id));
}

std::expected<std::vector<MedalAwardee>, DbError> load_medal_awardees_of_event_class(
    Connection& db, std::int64_t event_class_id) {
    return load(db, tables::medal_awardees, eq(tables::medal_awardees["event_class_id"], event_class_id));
}

std::expected<std::vector<KataBracket>, DbError> load_kata_brackets_of_tournaments(
    Connection& db, std::span<const KataTournament> tournaments) {
    const auto ids = keys(tournaments, &Tournament::id);
    return load(db, tables::kata_brackets, in(tables::kata_brackets["kata_tournament_id"], ids));
}

std::expected<std::vector<KumiteBracket>, DbError> load_kumite_brackets_of_tournaments(
    Connection& db, std::span<const KumiteTournament> tournaments) {
    const auto ids = keys(tournaments, &Tournament::id);
    return load(db, tables::kumite_brackets, in(tables::kumite_brackets["kumite_tournament_id"], ids));
}

std::expected<std::vector<KumiteGroupBracket>, DbError> load_kumite_group_brackets_of_tournaments(
    Connection& db, std::span<const KumiteTournament> tournaments) {
    const auto ids = keys(tournaments, &Tournament::id);
    return load(db, tables::kumite_group_brackets,
                in(tables::kumite_group_brackets["kumite_tournament_id"], ids));
}

std::expected<std::vector<KataBracketScore>, DbError> load_kata_bracket_scores_of_brackets(
    Connection& db, std::span<const KataBracket> brackets) {
    return load(db, tables::kata_bracket_scores,
                in(tables::kata_bracket_scores["kata_bracket_id"], keys(brackets, &KataBracket::id)));
}

std::expected<std::vector<KumiteScoreHistory>, DbError> load_kumite_score_histories_of_brackets_for_stream(
    Connection& db, std::span<const KumiteBracket> brackets) {
    return load(db, tables::kumite_score_histories,
                in(tables::kumite_score_histories["kumite_bracket_id"], keys(brackets, &KumiteBracket::id)));
}

KumiteGroupBracketRefs collect_kumite_group_bracket_refs(std::span<const KumiteGroupBracket> brackets) {
    return KumiteGroupBracketRefs(brackets.begin(), brackets.end());
}

std::expected<std::vector<KumiteGroupMatch>, DbError> load_kumite_group_matches_of_brackets(
    Connection& db, const KumiteGroupBracketRefs& brackets) {
    std::vector<std::string> ids;
    ids.reserve(brackets.size());
    for (const auto& b : brackets) ids.push_back(b.get().id);
    return load(db, tables::kumite_group_matches,
                in(tables::kumite_group_matches["kumite_group_bracket_id"], ids));
}

std::expected<std::vector<KumiteGroupSide>, DbError> load_kumite_group_sides_of_matches(
    Connection& db, std::span<const KumiteGroupMatch> matches) {
    const Column id = tables::kumite_group_sides["id"];
    return load(db, tables::kumite_group_sides,
                or_(in(id, keys(matches, &KumiteGroupMatch::lft_side_id)),
                    in(id, keys(matches, &KumiteGroupMatch::rgt_side_id))));
}

std::expected<std::vector<KumiteGroupScore>, DbError> load_kumite_group_scores_of_sides(
    Connection& db, std::span<const KumiteGroupSide> sides) {
    return load(db, tables::kumite_group_scores,
                in(tables::kumite_group_scores["kumite_group_side_id"], keys(sides, &KumiteGroupSide::id)));
}

std::expected<std::vector<AthleteTeam>, DbError> load_athlete_teams_by_ids(
    Connection& db, std::span<const std::int32_t> ids) {
    return load(db, tables::athlete_team, in(tables::athlete_team["id"], ids));
}

std::expected<std::vector<ContingentTeam>, DbError> load_contingent_teams_by_ids(
    Connection& db, std::span<const std::int32_t> ids) {
    return load(db, tables::contingent_teams, in(tables::contingent_teams["id"], ids));
}

std::expected<std::vector<KumiteBracket>, DbError> load_open_kumite_slots(
    Connection& db, std::string_view kumite_tournament_id) {
    return load(db, tables::kumite_brackets,
                and_(eq(tables::kumite_brackets["kumite_tournament_id"], kumite_tournament_id),
                     is_null(tables::kumite_brackets["athlete_id"])));
}

std::expected<std::vector<KataBracket>, DbError> load_open_kata_slots(Connection& db,
                                                                      std::string_view kata_tournament_id) {
    return load(db, tables::kata_brackets,
                and_(eq(tables::kata_brackets["kata_tournament_id"], kata_tournament_id),
                     and_(is_null(tables::kata_brackets["athlete_id"]),
                          is_null(tables::kata_brackets["contingent_team_id"]))));
}

}  // namespace quorvanel::models
