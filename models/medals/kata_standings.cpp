#include "models/medals/kata_standings.hpp"

#include <string>

#include "models/brackets/bracket_rules.hpp"
#include "models/sql/decode.hpp"
#include "models/sql/runnable.hpp"
#include "models/sql/statement.hpp"
#include "models/sql/tree_statements.hpp"

namespace quorvanel::models::kata_brackets {

namespace {

// The walk starts at the root of the one pool; a child is medalled at its parent's depth + 1 when the
// parent holds a participant other than its own (it lost there). The winner's opponent is the child
// of the root that holds someone else; none in a pool that had no match.
constexpr std::string_view MEDAL_STANDINGS = R"SQL(
WITH RECURSIVE brackets (
    id, parent_id, lft_uuid, rgt_uuid, participant, athlete_name, athlete_nickname, athlete_school,
    athlete_contingent, contingent_team_id, depth, medal, opponent, side
) AS (
    SELECT root.id, root.parent_id, root.lft_uuid, root.rgt_uuid,
        IIF(root.type_ = 'team', root.contingent_team_id, root.athlete_id), root.athlete_name,
        root.athlete_nickname, root.athlete_school, root.athlete_contingent, root.contingent_team_id, 1,
        IIF(IIF(root.type_ = 'team', root.contingent_team_id, root.athlete_id) IS NULL, NULL, 1),
        (SELECT IIF(child.type_ = 'team', child.contingent_team_id, child.athlete_id)
         FROM kata_brackets AS child
         WHERE child.parent_id = root.id
           AND IIF(child.type_ = 'team', child.contingent_team_id, child.athlete_id)
               != IIF(root.type_ = 'team', root.contingent_team_id, root.athlete_id)
         LIMIT 1),
        NULL
    FROM kata_brackets AS root
    WHERE root.parent_id IS NULL AND root.kata_tournament_id = ?
    UNION ALL
    SELECT node.id, node.parent_id, node.lft_uuid, node.rgt_uuid,
        IIF(node.type_ = 'team', node.contingent_team_id, node.athlete_id), node.athlete_name,
        node.athlete_nickname, node.athlete_school, node.athlete_contingent, node.contingent_team_id,
        brackets.depth + 1,
        IIF(brackets.participant IS NOT NULL
            AND brackets.participant != IIF(node.type_ = 'team', node.contingent_team_id, node.athlete_id),
            brackets.depth + 1, NULL),
        brackets.participant,
        IFNULL(brackets.side, IIF(brackets.lft_uuid = node.id, 'lft', 'rgt'))
    FROM kata_brackets AS node JOIN brackets ON node.id IN (brackets.lft_uuid, brackets.rgt_uuid)
)
SELECT id, parent_id, participant AS participant_id, athlete_name, athlete_nickname, athlete_school,
    athlete_contingent, contingent_team_id, MIN(medal) AS medal, opponent, side
FROM brackets
WHERE medal IS NOT NULL
GROUP BY participant
ORDER BY medal ASC
)SQL";

}  // namespace

std::expected<std::vector<KataMedalStanding>, DbError> kata_medal_standings(
    Connection& db, std::string_view kata_tournament_id) {
    return query_all(db, hand_written(MEDAL_STANDINGS, {text_value(kata_tournament_id)}),
                     read_kata_medal_standing_by_name);
}


}  // namespace quorvanel::models::kata_brackets
