/*
 * Builds the conditions, joins and closing clauses that statements on nodes, pools, bouts, teams
 * and medals are put together from. Tree conditions are written once against a NodeTree, which
 * names a tree's tables and columns, and macros turn them into named writers for each tree. Join
 * functions return text that nests, a finished join becoming the left operand of the next. A
 * condition that reads a pool, parent or grandparent column works only in a statement whose FROM
 * brings that table in. Placeholders are positional, so clauses must be written in the order they
 * stand in the statement.
 */
#include "models/sql/clauses.hpp"

namespace quorvanel::models {

// ---- conditions of the trees ----

Condition holds_participant(const NodeTree& t) {
    // Some trees have a second participant column. There a node counts as held when either column
    // is filled; testing only the first would miss nodes held through the other.
    if (t.other_participant) return or_(is_not_null(t.participant), is_not_null(*t.other_participant));
    return is_not_null(t.participant);
}

Condition decided_roots_of_class(const NodeTree& t, std::int64_t event_class_id) {
    // A node without a parent is the root of its pool, and a participant in it means the pool has
    // a winner. The class id is a column of the pool, so the statement has to join the pools, as
    // join_tournament does.
    return and_(and_(eq(t.pool_event_class_id, event_class_id), is_null(t.parent_id)), holds_participant(t));
}

Condition pool_winners_below(const NodeTree& t, std::int64_t event_class_id, std::int32_t pool) {
    // The limit itself is left out: with pool 100, the roots of pools 0 to 99 can match and that
    // of 100 cannot. Undecided pools give no row, so fewer rows than pools is a normal result.
    return all_of({eq(t.pool_event_class_id, event_class_id), lt(t.pool_number, pool), is_null(t.parent_id),
                   holds_participant(t)});
}

Condition pool_winners_from(const NodeTree& t, std::int64_t event_class_id, std::int32_t pool) {
    // The counterpart of pool_winners_below, with the limit included: with pool 100, the roots of
    // 100, 101 and 1000 can match. For the same limit no root falls under both conditions.
    return all_of({eq(t.pool_event_class_id, event_class_id), ge(t.pool_number, pool), is_null(t.parent_id),
                   holds_participant(t)});
}

Condition node_of_tournament_and_id(const NodeTree& t, std::string_view tournament_id, std::string_view id) {
    // Testing the pool as well as the id means that a node id from another pool finds nothing.
    return and_(eq(t.tournament_id, tournament_id), eq(t.id, id));
}

Condition node_of_tournament_and_match_num(const NodeTree& t, std::string_view tournament_id,
                                           std::int32_t match_num) {
    return and_(eq(t.tournament_id, tournament_id), eq(t.match_num, match_num));
}

Condition nodes_in_match_range(const NodeTree& t, std::string_view tournament_id, std::int32_t after,
                               std::int32_t up_to) {
    // The range is open below and closed above: after 4 and up_to 8 select matches 5, 6, 7 and 8.
    // Equal bounds select nothing, and ranges that share a bound neither overlap nor leave a gap.
    return all_of({eq(t.tournament_id, tournament_id), gt(t.match_num, after), le(t.match_num, up_to)});
}

Condition tournament_root(const NodeTree& t, std::string_view tournament_id) {
    // Selects the root whether or not it is decided, unlike the pool winner conditions, which also
    // ask for a participant.
    return and_(eq(t.tournament_id, tournament_id), is_null(t.parent_id));
}

Condition root_of_tournament(const NodeTree& t, std::string_view tournament_id) {
    // Matches the same rows as tournament_root; only the order of the two tests in the SQL text
    // differs.
    return and_(is_null(t.parent_id), eq(t.tournament_id, tournament_id));
}

Condition sibling(const NodeTree& t, std::string_view id, const std::optional<std::string>& parent_id) {
    // The parent id alone would also match the node itself, so its own id is ruled out. As a node
    // links to one left and one right child, that leaves the other child.
    return and_(is_not(t.id, id), eq(t.parent_id, parent_id));
}

Condition final_loser(const NodeTree& t, std::string_view tournament_id) {
    // The parent having no parent of its own makes it the root, so the row is one of the two final
    // entrants, and the one whose participant did not move up. With 7 in the root and 7 and 9
    // below it, the node of 9 matches. The statement must join the parent under its alias, as
    // join_parent does.
    return all_of({eq(t.tournament_id, tournament_id), ne(t.parent_node_participant, t.participant),
                   is_null(t.parent_node_parent_id)});
}

Condition semifinal_loser_of_pool(const NodeTree& t, std::int64_t event_class_id, std::int32_t pool) {
    // The same idea one level lower: the grandparent is the root, so the parent is a finalist's
    // node and the row is the entrant who did not reach it. If 7 and 9 stand below a node that
    // holds 7, the node of 9 matches. This condition does not tell the halves apart; the side
    // given to join_parent_of_grandparent does that.
    return all_of({eq(t.pool_event_class_id, event_class_id), eq(t.pool_number, pool),
                   ne(t.parent_node_participant, t.participant), is_null(t.grandparent_parent_id)});
}

// ---- named clauses of the three trees ----

#define QUORVANEL_TREE_CLAUSES(prefix, plural, tree)                                                       \
    void write_where_##prefix##_id(Sql& s, std::string_view id) {                                          \
        write_where(s, eq(tree.id, id));                                                                   \
    }                                                                                                      \
    void write_where_##prefix##_of_tournament_and_id(Sql& s, std::string_view tournament_id,               \
                                                     std::string_view id) {                                \
        write_where(s, node_of_tournament_and_id(tree, tournament_id, id));                                \
    }                                                                                                      \
    void write_where_##plural##_of_tournament(Sql& s, std::string_view tournament_id) {                    \
        write_where(s, eq(tree.tournament_id, tournament_id));                                             \
    }                                                                                                      \
    void write_where_##prefix##_of_tournament_and_match_num(Sql& s, std::string_view tournament_id,        \
                                                            std::int32_t match_num) {                      \
        write_where(s, node_of_tournament_and_match_num(tree, tournament_id, match_num));                  \
    }                                                                                                      \
    void write_where_##plural##_in_match_range(Sql& s, std::string_view tournament_id, std::int32_t after, \
                                               std::int32_t up_to) {                                       \
        write_where(s, nodes_in_match_range(tree, tournament_id, after, up_to));                           \
    }                                                                                                      \
    void write_where_##plural##_with_parent_in(Sql& s, std::span<const std::string> parent_ids) {          \
        write_where(s, in(tree.parent_id, parent_ids));                                                    \
    }                                                                                                      \
    void write_where_##prefix##_sibling(Sql& s, std::string_view id,                                       \
                                        const std::optional<std::string>& parent_id) {                     \
        write_where(s, sibling(tree, id, parent_id));                                                      \
    }

// Each expansion defines seven writers whose names are pasted from the first two arguments, such
// as write_where_kata_bracket_sibling and write_where_kata_brackets_of_tournament. A text search
// for a full name does not lead here, and changing an argument renames the functions.
QUORVANEL_TREE_CLAUSES(kata_bracket, kata_brackets, KATA_TREE)
QUORVANEL_TREE_CLAUSES(kumite_bracket, kumite_brackets, KUMITE_TREE)
QUORVANEL_TREE_CLAUSES(kumite_group_bracket, kumite_group_brackets, KUMITE_GROUP_TREE)
#undef QUORVANEL_TREE_CLAUSES

#define QUORVANEL_TREE_RESULT_CLAUSES(prefix, tree)                                                          \
    void write_where_##prefix##_tournament_root(Sql& s, std::string_view tournament_id) {                    \
        write_where(s, tournament_root(tree, tournament_id));                                                \
    }                                                                                                        \
    void write_where_##prefix##_final_loser(Sql& s, std::string_view tournament_id) {                        \
        write_where(s, final_loser(tree, tournament_id));                                                    \
    }                                                                                                        \
    void write_where_##prefix##_semifinal_loser_of_pool(Sql& s, std::int64_t event_class_id,                 \
                                                        std::int32_t pool) {                                 \
        write_where(s, semifinal_loser_of_pool(tree, event_class_id, pool));                                 \
    }                                                                                                        \
    void write_where_##prefix##_pool_winners_below(Sql& s, std::int64_t event_class_id, std::int32_t pool) { \
        write_where(s, pool_winners_below(tree, event_class_id, pool));                                      \
    }                                                                                                        \
    void write_where_##prefix##_pool_winners_from(Sql& s, std::int64_t event_class_id, std::int32_t pool) {  \
        write_where(s, pool_winners_from(tree, event_class_id, pool));                                       \
    }

QUORVANEL_TREE_RESULT_CLAUSES(kata, KATA_TREE)
QUORVANEL_TREE_RESULT_CLAUSES(kumite, KUMITE_TREE)
QUORVANEL_TREE_RESULT_CLAUSES(kumite_group, KUMITE_GROUP_TREE)
#undef QUORVANEL_TREE_RESULT_CLAUSES

void write_where_root_kata_bracket_of_tournament(Sql& s, std::string_view tournament_id) {
    write_where(s, root_of_tournament(KATA_TREE, tournament_id));
}

void write_where_root_kumite_bracket_of_tournament(Sql& s, std::string_view tournament_id) {
    write_where(s, root_of_tournament(KUMITE_TREE, tournament_id));
}

// ---- bouts, sides and points ----

void write_where_kumite_group_match_id(Sql& s, std::string_view id) {
    write_where(s, eq(tables::kumite_group_matches["id"], id));
}

void write_where_kumite_group_matches_of_bracket(Sql& s, std::string_view bracket_id) {
    write_where(s, eq(tables::kumite_group_matches["kumite_group_bracket_id"], bracket_id));
}

void write_where_kumite_group_matches_after_match_num(Sql& s, std::string_view bracket_id,
                                                      std::int32_t match_num) {
    // The given bout is left out: with match_num 3 the rows begin at bout 4 of the same node.
    write_where(s, and_(eq(tables::kumite_group_matches["kumite_group_bracket_id"], bracket_id),
                        gt(tables::kumite_group_matches["match_num"], match_num)));
}

void write_where_kumite_group_match_of_side(Sql& s, std::string_view side_id) {
    // The caller need not know on which side of the bout it stands, so the one id is compared with
    // both link columns and bound twice.
    write_where(s, or_(eq(tables::kumite_group_matches["lft_side_id"], side_id),
                       eq(tables::kumite_group_matches["rgt_side_id"], side_id)));
}

void write_where_kumite_group_side_id(Sql& s, std::string_view id) {
    write_where(s, eq(tables::kumite_group_sides["id"], id));
}

void write_where_kumite_group_score_id(Sql& s, std::string_view id) {
    write_where(s, eq(tables::kumite_group_scores["id"], id));
}

void write_where_kumite_group_scores_of_sides_in(Sql& s, std::span<const std::string> side_ids) {
    // Fetches the points of several sides with one statement; the rows of different sides come
    // back mixed and have to be told apart by their side id.
    write_where(s, in(tables::kumite_group_scores["kumite_group_side_id"], side_ids));
}

void write_where_kata_bracket_score_id(Sql& s, std::string_view id) {
    write_where(s, eq(tables::kata_bracket_scores["id"], id));
}

void write_where_kata_bracket_scores_of_bracket(Sql& s, std::string_view bracket_id) {
    write_where(s, eq(tables::kata_bracket_scores["kata_bracket_id"], bracket_id));
}

void write_where_kata_bracket_score_of_bracket_and_jury(Sql& s, std::string_view bracket_id,
                                                        std::int32_t jury) {
    // The same pair of columns is the conflict target of the score upsert, which needs them to be
    // unique together, so this finds at most one score.
    write_where(s, and_(eq(tables::kata_bracket_scores["kata_bracket_id"], bracket_id),
                        eq(tables::kata_bracket_scores["jury"], jury)));
}

void write_where_kumite_score_history_id(Sql& s, std::string_view id) {
    write_where(s, eq(tables::kumite_score_histories["id"], id));
}

void write_where_kumite_score_histories_of_bracket(Sql& s, std::string_view bracket_id) {
    write_where(s, eq(tables::kumite_score_histories["kumite_bracket_id"], bracket_id));
}

// ---- pools ----

#define QUORVANEL_POOL_CLAUSES(prefix, plural, pools)                                                       \
    void write_where_##prefix##_id(Sql& s, std::string_view id) {                                           \
        write_where(s, eq(pools["id"], id));                                                                \
    }                                                                                                       \
    void write_where_##plural##_of_event_class(Sql& s, std::int64_t event_class_id) {                       \
        write_where(s, eq(pools["event_class_id"], event_class_id));                                        \
    }                                                                                                       \
    void write_where_##prefix##_of_class_and_pool(Sql& s, std::int64_t event_class_id, std::int32_t pool) { \
        write_where(s, and_(eq(pools["event_class_id"], event_class_id), eq(pools["pool"], pool)));         \
    }                                                                                                       \
    void write_where_##prefix##_of_pool_and_class(Sql& s, std::int32_t pool, std::int64_t event_class_id) { \
        write_where(s, and_(eq(pools["pool"], pool), eq(pools["event_class_id"], event_class_id)));         \
    }                                                                                                       \
    void write_where_##plural##_of_class_in_pools(Sql& s, std::int64_t event_class_id,                      \
                                                  std::span<const std::int32_t> pool_numbers) {             \
        write_where(s, and_(eq(pools["event_class_id"], event_class_id), in(pools["pool"], pool_numbers))); \
    }

// There is no expansion for team kumite, whose pools are kumite tournament records as well. In
// both expansions the writers of_class_and_pool and of_pool_and_class match the same rows but take
// their arguments in opposite order. Both arguments are integers, so a swapped call still
// compiles.
QUORVANEL_POOL_CLAUSES(kata_tournament, kata_tournaments, tables::kata_tournaments)
QUORVANEL_POOL_CLAUSES(kumite_tournament, kumite_tournaments, tables::kumite_tournaments)
#undef QUORVANEL_POOL_CLAUSES

// ---- events, classes, teams, medals ----

void write_where_event_id(Sql& s, std::int64_t id) {
    write_where(s, eq(tables::events["id"], id));
}

void write_where_event_class_id(Sql& s, std::int64_t id) {
    write_where(s, eq(tables::event_classes["id"], id));
}

void write_where_contingent_team_id(Sql& s, std::int32_t id) {
    write_where(s, eq(tables::contingent_teams["id"], id));
}

void write_where_contingent_teams_of_event_class(Sql& s, std::int64_t event_class_id) {
    write_where(s, eq(tables::contingent_teams["event_class_id"], event_class_id));
}

void write_where_athlete_team_id(Sql& s, std::int32_t id) {
    write_where(s, eq(tables::athlete_team["id"], id));
}

void write_where_athlete_team_of_team(Sql& s, std::int32_t team_id) {
    write_where(s, eq(tables::athlete_team["team_id"], team_id));
}

void write_where_athlete_team_of_teams_in(Sql& s, std::span<const std::int32_t> team_ids) {
    write_where(s, in(tables::athlete_team["team_id"], team_ids));
}

void write_where_medal_awardee_id(Sql& s, std::string_view id) {
    write_where(s, eq(tables::medal_awardees["id"], id));
}

void write_where_medal_awardees_of_event_class(Sql& s, std::int64_t event_class_id) {
    // Covers all medal rows of the class, whatever their category, which is the set that has to be
    // gone before the medals are worked out anew.
    write_where(s, eq(tables::medal_awardees["event_class_id"], event_class_id));
}

void write_where_medal_awardee_of_class_category_awardee(Sql& s, std::int64_t event_class_id,
                                                         std::string_view category, std::int32_t awardee_id) {
    // All three tests are needed together: the awardee id alone would also match rows with that
    // number in other classes or categories.
    write_where(s, all_of({eq(tables::medal_awardees["event_class_id"], event_class_id),
                           eq(tables::medal_awardees["category"], category),
                           eq(tables::medal_awardees["awardee_id"], awardee_id)}));
}

// ---- joins ----

namespace {

// Inner drops a left row that has no partner; LeftOuter keeps it, with NULL in the right table's
// columns.
enum class JoinKind { Inner, LeftOuter };

// left: a table name, or an earlier join's text (which then stands in its own parentheses).
std::string join(std::string_view left, bool left_is_join, JoinKind kind, const TableView& right,
                 const Condition& on) {
    std::string out;
    // A plain table name is quoted here, while a finished join is already quoted inside and only
    // gets parentheses. Passing the wrong flag would quote a whole join as if it were one
    // identifier.
    if (left_is_join) {
        out.append("(").append(left).append(")");
    } else {
        out.append(quote_ident(left));
    }
    out.append(kind == JoinKind::Inner ? " INNER" : " LEFT OUTER").append(" JOIN ");
    out.append(quote_ident(right.table_name()));
    // For an aliased table, table_name gives the real table and name the alias by which the ON
    // condition and the rest of the statement refer to it.
    if (right.aliased) out.append(" AS ").append(quote_ident(right.name));
    // Only the condition's text is taken over, so an ON condition has to compare columns with
    // columns. A value bound in it would leave a placeholder without its parameter.
    out.append(" ON (").append(on.text).append(")");
    return out;
}

TableView aliased(const TableView& t, std::string_view alias) {
    // The alias takes the place of the name, and the old name is kept as the real table's. So t
    // must be a plain table: with an aliased one, its alias would be written as the table name.
    return TableView{alias, t.columns, true, t.name};
}

std::string parent_join(const NodeTree& t, std::string_view left, bool left_is_join) {
    // The node table is joined to itself, which is why the parent needs an alias. Being an inner
    // join, it drops root nodes, whose parent id is NULL.
    return join(left, left_is_join, JoinKind::Inner, aliased(t.nodes, tables::BRACKET_PARENT),
                eq(t.parent_node_id, t.parent_id));
}

}  // namespace

std::string join_tournament(const NodeTree& t) {
    // Gives each node the row of its pool, and with it the class id and pool number the class-wide
    // conditions test.
    return join(t.nodes.name, false, JoinKind::Inner, t.pools, eq(t.tournament_id, t.pool_id));
}

std::string join_parent(const NodeTree& t) {
    return parent_join(t, t.nodes.name, false);
}

std::string join_parent_of_grandparent(const NodeTree& t, Side side) {
    // The pool comes first, then the parent, then the grandparent, because each ON condition may
    // name only tables already joined. The text nests as ((nodes, pools), parent), grandparent.
    const std::string with_parent = parent_join(t, join_tournament(t), true);
    // The side decides through which child link the grandparent is reached. With Left, only nodes
    // whose parent is a left child remain, so a semifinal loser is found for the left half alone.
    // Roots and their children have no grandparent and drop out in either case.
    const Column& link = side == Side::Left ? t.grandparent_lft_uuid : t.grandparent_rgt_uuid;
    return join(with_parent, true, JoinKind::Inner, aliased(t.nodes, tables::BRACKET_GRANDPARENT),
                eq(link, t.parent_node_id));
}

void write_join_kata_brackets_tournament(Sql& s) {
    // The join writers take nothing but the Sql, so that a pointer to one of them fits
    // write_from_join.
    s.sql(join_tournament(KATA_TREE));
}
void write_join_kumite_brackets_tournament(Sql& s) {
    s.sql(join_tournament(KUMITE_TREE));
}
void write_join_kumite_group_brackets_tournament(Sql& s) {
    s.sql(join_tournament(KUMITE_GROUP_TREE));
}
void write_join_kata_brackets_parent(Sql& s) {
    s.sql(join_parent(KATA_TREE));
}
void write_join_kumite_brackets_parent(Sql& s) {
    s.sql(join_parent(KUMITE_TREE));
}
void write_join_kumite_group_brackets_parent(Sql& s) {
    s.sql(join_parent(KUMITE_GROUP_TREE));
}
void write_join_kata_brackets_parent_right_of_grandparent(Sql& s) {
    s.sql(join_parent_of_grandparent(KATA_TREE, Side::Right));
}
void write_join_kata_brackets_parent_left_of_grandparent(Sql& s) {
    s.sql(join_parent_of_grandparent(KATA_TREE, Side::Left));
}
void write_join_kumite_brackets_parent_right_of_grandparent(Sql& s) {
    s.sql(join_parent_of_grandparent(KUMITE_TREE, Side::Right));
}
void write_join_kumite_brackets_parent_left_of_grandparent(Sql& s) {
    s.sql(join_parent_of_grandparent(KUMITE_TREE, Side::Left));
}
void write_join_kumite_group_brackets_parent_right_of_grandparent(Sql& s) {
    s.sql(join_parent_of_grandparent(KUMITE_GROUP_TREE, Side::Right));
}
void write_join_kumite_group_brackets_parent_left_of_grandparent(Sql& s) {
    s.sql(join_parent_of_grandparent(KUMITE_GROUP_TREE, Side::Left));
}

void write_left_join_kata_brackets_contingent_team(Sql& s) {
    // An outer join, so that a node without a contingent team still gives a row, with NULL in the
    // team columns; an inner join would lose such nodes.
    s.sql(join(KATA_TREE.nodes.name, false, JoinKind::LeftOuter, tables::contingent_teams.view(),
               eq(tables::kata_brackets["contingent_team_id"], tables::contingent_teams["id"])));
}

void write_left_join_kumite_group_brackets_contingent_team(Sql& s) {
    // Like the kata join, but the team kumite node links to its team through team_id.
    s.sql(join(KUMITE_GROUP_TREE.nodes.name, false, JoinKind::LeftOuter, tables::contingent_teams.view(),
               eq(tables::kumite_group_brackets["team_id"], tables::contingent_teams["id"])));
}

void write_join_kumite_group_matches_sides_and_members(Sql& s) {
    // The side and member tables each occur twice in this join. Without separate aliases, a column
    // such as id could not be tied to the left or the right side.
    constexpr auto left_sides = tables::kumite_group_sides.as(tables::LEFT_SIDES);
    constexpr auto right_sides = tables::kumite_group_sides.as(tables::RIGHT_SIDES);
    constexpr auto left_members = tables::athlete_team.as(tables::LEFT_MEMBERS);
    constexpr auto right_members = tables::athlete_team.as(tables::RIGHT_MEMBERS);
    // The bout is the innermost table and each step wraps the text so far, hence true for every
    // later join. Since all four are inner joins, a bout gives a row only if both its sides and
    // both their members exist.
    std::string text = join(tables::kumite_group_matches.name, false, JoinKind::Inner, left_sides,
                            eq(left_sides["id"], tables::kumite_group_matches["lft_side_id"]));
    text = join(text, true, JoinKind::Inner, right_sides,
                eq(right_sides["id"], tables::kumite_group_matches["rgt_side_id"]));
    // The members hang on the sides and not on the bout, so both side joins must already be in the
    // text.
    text = join(text, true, JoinKind::Inner, left_members,
                eq(left_members["id"], left_sides["athlete_team_id"]));
    text = join(text, true, JoinKind::Inner, right_members,
                eq(right_members["id"], right_sides["athlete_team_id"]));
    s.sql(text);
}

void write_from_join(Sql& s, void (*join_writer)(Sql&)) {
    // The join goes in parentheses without an alias, so its tables stay reachable under their own
    // names or aliases in the clauses that follow.
    s.sql(" FROM (");
    join_writer(s);
    s.sql(")");
}

// ---- closing clauses ----

void write_match_num_minus(Sql& s, std::int32_t step) {
    // The database computes this per row from the stored number: with step 1, bout 5 gives 4. A
    // negative step raises it, so -1 turns 5 into 6.
    s.sql("(").column(tables::kumite_group_matches["match_num"]).sql(" - ").param(int32_value(step)).sql(")");
}

void write_on_conflict(Sql& s, std::span<const std::string_view> target, std::span<const SetItem> items) {
    // The target must name at least one column, since an empty list would leave bare parentheses,
    // which is not valid SQL. SQLite also requires a unique index or key over exactly these
    // columns.
    s.sql(" ON CONFLICT").sql(" (");
    for (std::size_t i = 0; i < target.size(); ++i) {
        if (i != 0) s.sql(", ");
        s.ident(target[i]);
    }
    s.sql(")");
    // With nothing to set, an existing row stays untouched and the insert is skipped. SQLite
    // returns no row for a skipped insert, so a RETURNING clause after this can come back empty.
    if (items.empty()) {
        s.sql(" DO NOTHING");
        return;
    }
    s.sql(" DO UPDATE SET ");
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i != 0) s.sql(", ");
        // Each value is bound as its item is written, so these parameters follow those of the
        // insert's VALUES and keep the order of items.
        write_set_item(s, items[i].column, items[i].value);
    }
}

}  // namespace quorvanel::models
