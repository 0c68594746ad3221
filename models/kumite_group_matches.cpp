/*
 * Builds the statements for the bouts of a team match. The simple ones combine a shared condition
 * writer with a general select, update or delete helper, while the listing with sides assembles
 * its SELECT by hand because it spans five column lists. Removing a bout and renumbering the later
 * ones are separate statements, so a caller wanting gapless numbers has to run both.
 */
#include "models/kumite_group_matches.hpp"

#include "models/clauses.hpp"

namespace quorvanel::models::kumite_group_matches {

namespace {
constexpr auto& T = tables::kumite_group_matches;
}

Lookup<KumiteGroupMatch> write_select_kumite_group_matches_by_id(std::string_view id) {
    return lookup_where<T>([&](Sql& s) { write_where_kumite_group_match_id(s, id); });
}

Lookup<KumiteGroupMatch> write_select_kumite_group_match_by_side(std::string_view side_id) {
    return lookup_where<T>([&](Sql& s) { write_where_kumite_group_match_of_side(s, side_id); });
}

Listing<KumiteGroupMatchWithSides> write_select_kumite_group_matches_with_sides(
    std::string_view kumite_group_bracket_id) {
    Sql s;
    s.sql("SELECT ");
    // Sides and team members each appear twice, left and right, so each occurrence needs its own
    // alias to keep its columns apart.
    const TableView lists[] = {T.view(), tables::kumite_group_sides.as(tables::LEFT_SIDES),
                               tables::kumite_group_sides.as(tables::RIGHT_SIDES),
                               tables::athlete_team.as(tables::LEFT_MEMBERS),
                               tables::athlete_team.as(tables::RIGHT_MEMBERS)};
    bool first = true;
    for (const auto& list : lists) {
        // Puts the comma before every list but the first, so none trails ahead of FROM.
        if (!first) s.sql(", ");
        first = false;
        write_columns(s, list);
    }
    write_from_join(s, write_join_kumite_group_matches_sides_and_members);
    write_where_kumite_group_matches_of_bracket(s, kumite_group_bracket_id);
    return {std::move(s), decode_kumite_group_match_with_sides_row};
}

Lookup<KumiteGroupMatch> write_insert_kumite_group_matches(const KumiteGroupMatch& bout) {
    return insert_returning<T, tables::kumite_group_match_insert>(bout);
}

// With step 1 and match_num 3, bouts 4 and 5 become 3 and 4 while bout 3 keeps its number.
Change write_shift_kumite_group_match_numbers(std::int32_t step, std::string_view kumite_group_bracket_id,
                                              std::int32_t match_num) {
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

}  // namespace quorvanel::models::kumite_group_matches
