/*
 * Stores the medals of an event class and reads them back, with the team and its members for
 * classes that are not "single". The functions in the medal_awardees namespace mostly build
 * statements, and those in the outer namespace mostly run them. Replacing a class's medals deletes
 * the old rows and then calls the batch insert, whose savepoint nests inside the one already open.
 */
#include "models/tables/medal_awardees.hpp"

#include <algorithm>

#include "models/db/expected.hpp"
#include "models/db/transaction.hpp"
#include "models/sql/clauses.hpp"
#include "models/tables/athlete_team.hpp"
#include "models/tables/contingent_teams.hpp"

namespace quorvanel::models::medal_awardees {

namespace {
constexpr auto& T = tables::medal_awardees;
}

// Type is the only sort key, so medals of equal type have no promised order among themselves.
Listing<MedalAwardee> write_select_medal_awardees_by_event_class_ordered(std::int64_t event_class_id) {
    return list_where_ordered<T>(
        [&](Sql& s) { write_where_medal_awardees_of_event_class(s, event_class_id); }, T["type"],
        Direction::Asc);
}

Lookup<MedalAwardee> write_select_medal_awardee_by_class_category_awardee(std::int64_t event_class_id,
                                                                          std::string_view category,
                                                                          std::int32_t awardee_id) {
    return lookup_where<T>([&](Sql& s) {
        write_where_medal_awardee_of_class_category_awardee(s, event_class_id, category, awardee_id);
    });
}

Lookup<MedalAwardee> write_insert_medal_awardees(const MedalAwardee& medal) {
    return insert_returning<T>(medal);
}

Change write_delete_medal_awardees_by_id(std::string_view id) {
    return {delete_where<T>([&](Sql& s) { write_where_medal_awardee_id(s, id); })};
}

// The old rows are removed by `event_class_id`, but the new ones are written with the class id
// they carry, so the caller must pass medals of that same class. An empty list just clears the
// class and gives 0.
std::expected<int, DbError> replace_medal_awardees_of_event_class(Connection& db, std::int64_t event_class_id,
                                                                  std::span<const MedalAwardee> medals) {
    auto guard = TRY(Savepoint::open_for_writes(db));
    Sql clear;
    write_delete_medal_awardees_by_event_class(clear, event_class_id);
    TRY(execute(db, clear));
    const int inserted = TRY(insert_medal_awardees(db, medals));
    // Until this release the deletion and the new rows can still be undone together, even though
    // the inner batch has already released its own savepoint.
    TRY(guard.release());
    return inserted;
}

}  // namespace quorvanel::models::medal_awardees

namespace quorvanel::models {

void push_medal_awardee(std::vector<MedalAwardee>& list, MedalAwardee awardee) {
    list.push_back(std::move(awardee));
}

InsertValues convert_medal_awardee_for_insert(const MedalAwardee& awardee) {
    return insert_values(tables::medal_awardees, awardee);
}

// Only the id is filled in; the caller sets the other fields before the insert.
NewMedalAwardee new_medal_awardee() {
    NewMedalAwardee medal;
    medal.id = new_row_id();
    return medal;
}

std::expected<MedalAwardee, DbError> insert_medal_awardee(Connection& db, const NewMedalAwardee& medal) {
    return run(db, medal_awardees::write_insert_medal_awardees(medal));
}

// The class's category is part of the condition, so a medal stored under a different category is
// not found even when class and awardee match.
std::expected<MedalAwardee, DbError> find_medal_awardee(Connection& db, const EventClass& event_class,
                                                        std::int32_t awardee_id) {
    return run(db, medal_awardees::write_select_medal_awardee_by_class_category_awardee(
                       event_class.id, event_class.category, awardee_id));
}

// Outside "single", awardee_id is taken as a contingent team's id. Teams and members are each read
// once for the whole class and matched in memory, so the number of statements does not grow with
// the number of medals.
std::expected<std::vector<MedalAwardeeWithTeam>, DbError> list_event_class_medals(
    Connection& db, const EventClass& event_class) {
    auto rows =
        TRY(run(db, medal_awardees::write_select_medal_awardees_by_event_class_ordered(event_class.id)));
    std::vector<MedalAwardeeWithTeam> list;
    list.reserve(rows.size());
    if (event_class.category == "single") {
        for (auto& row : rows) list.push_back({std::move(row), std::nullopt});
        return list;
    }
    auto teams = TRY(run(db, contingent_teams::write_select_contingent_teams_by_event_class(event_class.id)));
    std::vector<std::int32_t> team_ids;
    for (const auto& team : teams) team_ids.push_back(team.id);
    std::vector<AthleteTeam> members;
    // Without teams there are no members to ask for, so the query is skipped and the medals are
    // still listed.
    if (!team_ids.empty())
        members = TRY(run(db, athlete_team::write_select_athlete_team_by_team_ids(team_ids)));
    for (auto& row : rows) {
        auto team = std::ranges::find(teams, row.awardee_id, &ContingentTeam::id);
        std::optional<ContingentTeamMembers> with;
        // The team is copied, not moved, because another medal may name the same one. A medal
        // whose team is not among the class's teams stays in the list without one.
        if (team != teams.end()) with = ContingentTeamMembers{*team, select_team_members(members, *team)};
        // The row is moved only here, after its awardee_id has served for the search above.
        list.push_back({std::move(row), std::move(with)});
    }
    return list;
}

void write_delete_medal_awardees_by_event_class(Sql& s, std::int64_t event_class_id) {
    s.sql("DELETE").sql(" FROM ").ident(tables::medal_awardees.name);
    write_where(s, eq(tables::medal_awardees["event_class_id"], event_class_id));
}

// Leaves out RETURNING because the batch insert needs only the number of rows written, not the
// rows themselves.
void write_insert_medal_awardees_without_returning(Sql& s, const MedalAwardee& awardee) {
    s.sql("INSERT").sql(" INTO ").ident(tables::medal_awardees.name).sql(" ");
    write_insert_values(s, tables::medal_awardees, awardee);
}

std::expected<int, DbError> insert_medal_awardees(Connection& db, std::span<const MedalAwardee> awardees) {
    // A savepoint rather than BEGIN: the command that stores the draw may already hold a transaction,
    // and the batch must still be all or nothing inside it.
    auto batch = TRY(Savepoint::open_for_writes(db));
    int inserted = 0;
    for (const auto& awardee : awardees) {
        Sql s;
        write_insert_medal_awardees_without_returning(s, awardee);
        // Adds up the row counts, so three stored medals give 3. A failure leaves the function
        // before the release, and the rows written so far do not stay.
        inserted += TRY(execute(db, s));
    }
    TRY(batch.release());
    return inserted;
}

}  // namespace quorvanel::models
