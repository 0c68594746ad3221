/*
 * Builds the SQL statements for the bouts of a team match and runs the changes that take several
 * of them. The write_ functions return a statement without touching the database; the operations
 * take a Connection, pass such statements to run one after another and leave at the first error
 * through TRY. A bout row refers to two sides and a bracket node, so these operations also call
 * the side and bracket functions to keep results and team counts in step with the bouts.
 */
#include "models/tables/kumite_group_matches.hpp"

#include "models/db/expected.hpp"
#include "models/sql/clauses.hpp"
#include "models/tables/athlete_team.hpp"
#include "models/tables/kumite_group_brackets.hpp"
#include "models/tables/kumite_group_side.hpp"

namespace quorvanel::models::kumite_group_matches {

namespace {
constexpr auto& T = tables::kumite_group_matches;

template <class W>
Listing<KumiteGroupMatchWithSides> select_with_sides(W&& where) {
    // The statement is built strictly from left to right: column lists, then FROM with its joins,
    // then whatever `where` writes. The callback runs before this function returns, so it may hold
    // references to the caller's arguments.
    Sql s;
    s.sql("SELECT ");
    // Sides and members each appear twice in the row, so each copy needs its own alias to tell
    // left from right. Rows reach the decoder as bout, left side, right side, left member, right
    // member; a change to this list has to agree with decode_kumite_group_match_with_sides_row.
    const TableView lists[] = {T.view(), tables::kumite_group_sides.as(tables::LEFT_SIDES),
                               tables::kumite_group_sides.as(tables::RIGHT_SIDES),
                               tables::athlete_team.as(tables::LEFT_MEMBERS),
                               tables::athlete_team.as(tables::RIGHT_MEMBERS)};
    // The separator goes before each list except the first, so the five lists get four commas.
    bool first = true;
    for (const auto& list : lists) {
        if (!first) s.sql(", ");
        first = false;
        write_columns(s, list);
    }
    write_from_join(s, write_join_kumite_group_matches_sides_and_members);
    where(s);
    return {std::move(s), decode_kumite_group_match_with_sides_row};
}

auto of_brackets(std::span<const std::string> ids) {
    // Captures the span by value, which copies the view and not the strings: the caller's ids must
    // stay alive until the lambda has run.
    return [ids](Sql& s) { write_where(s, in(T["kumite_group_bracket_id"], ids)); };
}

}  // namespace

Lookup<KumiteGroupMatch> write_select_kumite_group_matches_by_id(std::string_view id) {
    return lookup_where<T>([&](Sql& s) { write_where_kumite_group_match_id(s, id); });
}

Lookup<KumiteGroupMatch> write_select_kumite_group_match_by_side(std::string_view side_id) {
    return lookup_where<T>([&](Sql& s) { write_where_kumite_group_match_of_side(s, side_id); });
}

Listing<KumiteGroupMatchWithSides> write_select_kumite_group_matches_with_sides(
    std::string_view kumite_group_bracket_id) {
    return select_with_sides(
        [&](Sql& s) { write_where_kumite_group_matches_of_bracket(s, kumite_group_bracket_id); });
}

Listing<KumiteGroupMatchWithSides> write_select_kumite_group_matches_with_sides_of_brackets(
    std::span<const std::string> kumite_group_bracket_ids) {
    return select_with_sides(of_brackets(kumite_group_bracket_ids));
}

Listing<KumiteGroupMatch> write_select_kumite_group_matches_of_brackets(
    std::span<const std::string> kumite_group_bracket_ids) {
    return list_where<T>(of_brackets(kumite_group_bracket_ids));
}

Lookup<KumiteGroupMatch> write_insert_kumite_group_matches(const KumiteGroupMatch& bout) {
    // Writes through the narrower insert layout, while the returned row is read through the full
    // table layout T, so the caller gets the columns the insert left out as well.
    return insert_returning<T, tables::kumite_group_match_insert>(bout);
}

Change write_shift_kumite_group_match_numbers(std::int32_t step, std::string_view kumite_group_bracket_id,
                                              std::int32_t match_num) {
    // The first callback writes the SET part, the second the WHERE part. With step 1 and match_num
    // 2, bouts 3 and 4 become 2 and 3, while bout 2 keeps its number because the comparison is
    // strict.
    return {update_where<T>(
        [&](Sql& s) {
            s.ident("match_num").sql(" = ");
            write_match_num_minus(s, step);
        },
        [&](Sql& s) {
            write_where_kumite_group_matches_after_match_num(s, kumite_group_bracket_id, match_num);
        })};
}

Change write_delete_kumite_group_matches_by_id(std::string_view id) {
    return {delete_where<T>([&](Sql& s) { write_where_kumite_group_match_id(s, id); })};
}

namespace kgb = kumite_group_brackets;
namespace kgs = kumite_group_side;

std::expected<KumiteGroupMatch, DbError> find_kumite_group_match(Connection& db, std::string_view id) {
    return run(db, write_select_kumite_group_matches_by_id(id));
}

std::expected<KumiteGroupMatchData, DbError> create_kumite_group_match(Connection& db,
                                                                       const KumiteGroupMatch& bout,
                                                                       const KumiteGroupSideData& left,
                                                                       const KumiteGroupSideData& right) {
    // The bout names its sides by id; a bout pointing at other rows than the two stored with it would
    // show fighters and results that belong to another bout.
    if (bout.lft_side_id != left.side.id || bout.rgt_side_id != right.side.id)
        return std::unexpected(DbError::database(0, "The bout's side ids do not match its sides"));
    // Each side is stored before the bout, whose row names both by id. The member is looked up
    // after its side is written, so a missing member ends the call with that side already
    // inserted, and the caller has to roll it back.
    auto stored_left = TRY(run(db, kgs::write_insert_kumite_group_sides(left.side)));
    auto left_member =
        TRY(run(db, athlete_team::write_select_athlete_team_by_id(stored_left.athlete_team_id)));
    auto stored_right = TRY(run(db, kgs::write_insert_kumite_group_sides(right.side)));
    auto right_member =
        TRY(run(db, athlete_team::write_select_athlete_team_by_id(stored_right.athlete_team_id)));
    auto stored = TRY(run(db, write_insert_kumite_group_matches(bout)));
    return KumiteGroupMatchData{std::move(stored),
                                {std::move(stored_left), std::move(left_member), {}},
                                {std::move(stored_right), std::move(right_member), {}}};
}

std::expected<void, DbError> delete_kumite_group_match(Connection& db, const KumiteGroupMatch& bout) {
    // Both team nodes and both sides are loaded before the first write. The winner is worked out
    // from the stored side statuses, and an undecided bout leaves both team counts alone.
    const auto node = TRY(kgb::find_kumite_group_bracket(db, bout.kumite_group_bracket_id));
    auto left_team = TRY(kgb::find_kumite_group_bracket_child(db, node, "lft"));
    auto right_team = TRY(kgb::find_kumite_group_bracket_child(db, node, "rgt"));
    const auto left = TRY(kgs::find_kumite_group_side(db, bout.lft_side_id));
    const auto right = TRY(kgs::find_kumite_group_side(db, bout.rgt_side_id));
    if (const auto winner = kgs::bout_winner(left, right))
        TRY(kgb::decrement_kumite_group_bracket_score(db, *winner == Side::Left ? left_team : right_team));
    // Uses the number in the caller's bout, which must be current or the wrong bouts move.
    // Removing bout 2 of 4 turns 3 into 2 and 4 into 3; until the next statement runs, the bout
    // being removed also still has number 2.
    TRY(run(db, write_shift_kumite_group_match_numbers(1, bout.kumite_group_bracket_id, bout.match_num)));
    TRY(run(db, write_delete_kumite_group_matches_by_id(bout.id)));
    return {};
}

std::expected<std::optional<KumiteGroupBracket>, DbError> revert_kumite_group_match_status(
    Connection& db, const KumiteGroupMatch& bout) {
    // These copies are read before the statuses are cleared, and the winner is worked out from
    // them afterwards. Sides read again after the updates would show no result, and the team count
    // would never be lowered.
    const auto left = TRY(kgs::find_kumite_group_side(db, bout.lft_side_id));
    const auto right = TRY(kgs::find_kumite_group_side(db, bout.rgt_side_id));
    TRY(run(db, kgs::write_update_kumite_group_side_status_returning(std::nullopt, left.id)));
    TRY(run(db, kgs::write_update_kumite_group_side_status_returning(std::nullopt, right.id)));
    // An undecided bout gave no team a point, so taking it back takes none.
    const auto winner = kgs::bout_winner(left, right);
    if (!winner) return std::optional<KumiteGroupBracket>{};
    return TRY(kgb::lower_team_bout_count(db, bout.kumite_group_bracket_id, *winner));
}

std::expected<std::vector<KumiteGroupMatch>, DbError> insert_kumite_group_match(
    Connection& db, std::span<const KumiteGroupMatch> bouts) {
    // An empty list succeeds with an empty result and reaches no statement.
    if (bouts.empty()) return std::vector<KumiteGroupMatch>{};
    return insert_all(db, bouts, write_insert_kumite_group_matches);
}

}  // namespace quorvanel::models::kumite_group_matches
