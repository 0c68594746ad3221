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

/** A kumite class of single elimination as the stand-in service answers one. */
export const kumiteClass = ({ id, eventId, name }) => ({
  id,
  event_id: eventId,
  name,
  category: "single",
  sub_category: "regular",
  botb: false,
  checksum: `sum-${id}`,
  referchange_mode: "",
  tournament_system: "single_elimination",
  type: "kumite",
});

/** An event of single elimination over `classes`, as the stand-in service answers one. */
export const kumiteEvent = ({ id, name, classes }) => ({
  id,
  name,
  tournament_system: "single_elimination",
  game_rule: "wkf",
  created_at: "2026-02-01T09:00:00+00:00",
  updated_at: null,
  classes,
});

/**
 * Pool `poolId` of four entrants: matches 2 (e1 against e2) and 3 (e3 against e4) lead to its
 * final, match 1; entrant n is athlete `firstAthlete + n - 1`.
 */
export const fourEntrantPool = ({ poolId, classId, pool = 0, firstAthlete }) => ({
  id: poolId,
  checksum: `c-${poolId}`,
  event_class_id: classId,
  pool,
  finalized: false,
  brackets: [
    kumiteNode(poolId, `${poolId}-m1`, 1, null, `${poolId}-m2`, `${poolId}-m3`),
    kumiteNode(poolId, `${poolId}-m2`, 2, `${poolId}-m1`, `${poolId}-e1`, `${poolId}-e2`),
    kumiteNode(poolId, `${poolId}-m3`, 3, `${poolId}-m1`, `${poolId}-e3`, `${poolId}-e4`),
    ...[1, 2, 3, 4].map((n) => kumiteNode(poolId, `${poolId}-e${n}`, 0, `${poolId}-m${n <= 2 ? 2 : 3}`, null, null, firstAthlete + n - 1)),
  ],
});
