// Kumite pools as the stand-in service answers them, for the browser tests and benchmarks of the
// class screen's trees.

/**
 * A balanced tree of `entrants` leaves in store order: the final first, each match before its two
 * sides. Leaves are entrants `athlete(n)` for n = 1, 2, ... from the top; matches are numbered in
 * the order they are made.
 */
export function balancedKumitePool({ classId, poolId, pool = 0, entrants, athlete }) {
  const brackets = [];
  let matches = 0;
  let leaves = 0;
  const build = (count, parent) => {
    const leaf = count === 1;
    const id = leaf ? `${poolId}-e${++leaves}` : `${poolId}-m${++matches}`;
    const node = {
      id,
      kumite_tournament_id: poolId,
      match_num: leaf ? 0 : matches,
      status: null,
      c1: null,
      c2: null,
      score: leaf ? 0 : null,
      parent_id: parent,
      lft_uuid: null,
      rgt_uuid: null,
      athlete: leaf ? athlete(leaves) : null,
    };
    brackets.push(node);
    if (!leaf) {
      node.lft_uuid = build(Math.ceil(count / 2), id);
      node.rgt_uuid = build(Math.floor(count / 2), id);
    }
    return id;
  };
  build(entrants, null);
  return { id: poolId, checksum: `c-${poolId}`, event_class_id: classId, pool, finalized: false, brackets };
}

/** An athlete as the stand-in service answers one, with names made from the id. */
export const numberedAthlete = (id) => ({ id, name: `Athlete ${id}`, nickname: "", school: { alias: `Dojo ${id}` }, contingent: { name: `Contingent ${id}` } });

/** One kumite node of pool `pool`: a match when `athleteId` is null, else an entrant's leaf. */
export const kumiteNode = (pool, id, match_num, parent_id, lft_uuid, rgt_uuid, athleteId = null) => ({
  id,
  kumite_tournament_id: pool,
  match_num,
  status: null,
  c1: null,
  c2: null,
  score: athleteId === null ? null : 0,
  parent_id,
  lft_uuid,
  rgt_uuid,
  athlete: athleteId === null ? null : numberedAthlete(athleteId),
});
