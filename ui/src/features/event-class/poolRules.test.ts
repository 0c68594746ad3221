import { describe, expect, it } from "vitest";
import { bracketRounds, kataTotal, type TreeNode } from "./bracketRounds";
import { poolName } from "../../components/poolName";
import { subPoolItems } from "./subPools";

describe("poolName", () => {
  it.each([
    [0, "Pool 1"],
    [99, "Pool 100"],
    [100, "Semifinal 1"],
    [101, "Semifinal 2"],
    [999, "Semifinal 900"],
    [1000, "Bronze 1"],
    [1001, "Bronze 2"],
    [1002, "Final Bronze"],
    [1003, "Final"],
    [10000, "Final"],
  ])("pool %i is %s", (pool, name) => expect(poolName(pool)).toBe(name));
});

describe("Draw Sub Pools", () => {
  const labels = (pools: number[], referchangeMode: string, tournamentSystem: string) =>
    subPoolItems({ pools, referchangeMode, tournamentSystem }).map((item) => `${item.label}:${item.pool}`);

  it.each<[string, number[], string, string, string[]]>([
    ["one pool, repechage off by the event", [0], "multiple", "single_elimination", []],
    ["two pools", [0, 1], "", "single_elimination", ["Draw Final:10000"]],
    ["ladders and finals do not count", [0, 1000, 1001, 1002], "", "x", []],
    ["four pools", [0, 1, 2, 3], "", "x", ["Draw Semifinal 1:100", "Draw Semifinal 2:101", "Draw Final:10000"]],
    ["repechage", [0], "multiple", "referchange", ["Draw Repechage 1:1000", "Draw Repechage 2:1001"]],
    [
      "repechage with a bronze final",
      [0, 1],
      "single",
      "referchange",
      ["Draw Repechage 1:1000", "Draw Repechage 2:1001", "Draw Bronze Final:1002", "Draw Final:10000"],
    ],
    ["bronze final without the event's repechage", [0], "single", "pool", ["Draw Bronze Final:1002"]],
  ])("%s", (_, pools, mode, system, expected) => expect(labels(pools, mode, system)).toEqual(expected));
});

/** A balanced tree of `entrants` leaves in store order, as the draw builds it: ids "m1".."mN" for matches, "e1".."eN" for entrants. */
function tree(entrants: number): TreeNode[] {
  const nodes: TreeNode[] = [];
  let matches = 0;
  let leaves = 0;
  const build = (count: number, parent: string | null): string => {
    if (count === 1) {
      const id = `e${++leaves}`;
      nodes.push({ id, parent_id: parent, lft_uuid: null, rgt_uuid: null, match_num: 0 });
      return id;
    }
    const id = `m${++matches}`;
    const node: TreeNode = { id, parent_id: parent, match_num: matches };
    nodes.push(node);
    node.lft_uuid = build(Math.ceil(count / 2), id);
    node.rgt_uuid = build(Math.floor(count / 2), id);
    return id;
  };
  build(entrants, null);
  return nodes;
}

describe("bracketRounds", () => {
  it("draws nothing without a final and one slot for a single node", () => {
    expect(bracketRounds(0, [{ id: "a", parent_id: "x" }]).columns).toEqual([]);
    expect(bracketRounds(0, [{ id: "a", parent_id: null }]).columns).toEqual([["a"]]);
  });

  it("draws three nodes as two entrants then the final", () => {
    expect(bracketRounds(0, tree(2)).columns).toEqual([["e1", "e2"], ["m1"]]);
  });

  it("puts a bye one column later, at its own place, behind empty slots", () => {
    // 5 entrants: the left half holds 3 (one pair plays first), the right half 2.
    const layout = bracketRounds(0, tree(5));
    expect(layout.columns.map((column) => column.length)).toEqual([8, 4, 2, 1]);
    expect(layout.columns[0]).toEqual(["e1", "e2", null, null, null, null, null, null]);
    expect(layout.columns[1]).toEqual(["m3", "e3", "e4", "e5"]);
    expect(layout.columns[3]).toEqual(["m1"]);
  });

  it("lays a 128-entrant pool out to its last node", () => {
    const nodes = tree(128);
    const layout = bracketRounds(0, nodes);
    expect(layout.columns.map((column) => column.length)).toEqual([128, 64, 32, 16, 8, 4, 2, 1]);
    expect(new Set(layout.columns.flat()).size).toBe(nodes.length);
  });

  it("climbs a repechage ladder from its first match to the final", () => {
    const nodes: TreeNode[] = [
      { id: "f", parent_id: null, lft_uuid: "m", rgt_uuid: "c", match_num: 2 },
      { id: "m", parent_id: "f", lft_uuid: "a", rgt_uuid: "b", match_num: 1 },
      { id: "c", parent_id: "f", match_num: 0 },
      { id: "a", parent_id: "m", match_num: 0 },
      { id: "b", parent_id: "m", match_num: 0 },
    ];
    expect(bracketRounds(1000, nodes)).toEqual({ ladder: true, columns: [["a", "b"], ["m", "c"], ["f"]] });
    expect(bracketRounds(0, nodes).ladder).toBe(false);
  });
});

describe("kataTotal", () => {
  it.each<[number | null, string]>([
    [null, "0"],
    [0, "0.00"],
    [3, "3"],
    [7.5, "7.5"],
    [10, "10.00"],
    [24.5, "24.50"],
  ])("%s reads %s", (total, text) => expect(kataTotal(total)).toBe(text));
});
