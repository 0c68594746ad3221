import { describe, expect, it } from "vitest";
import { keepTeam, NodeStore } from "./nodeStore";

describe("a pool's node records", () => {
  it("tells only the named node's listeners, and ignores records of other pools", () => {
    const store = new NodeStore([{ id: "a" }, { id: "b" }]);
    const told: string[] = [];
    store.subscribe("a", () => told.push("a"));
    store.subscribe("b", () => told.push("b"));
    expect(store.update({ id: "b", score: 3 })).toBe(true);
    expect(store.update({ id: "elsewhere" })).toBe(false);
    expect(store.update(null)).toBe(false);
    expect(told).toEqual(["b"]);
    expect(store.get("b")).toEqual({ id: "b", score: 3 });
  });

  it.each([
    ["the same team without its record keeps it", { id: "n", contingent_team_id: 4 }, { name: "A" }],
    ["another team shows none until the pool is read again", { id: "n", contingent_team_id: 5 }, undefined],
    ["a record with its team takes it", { id: "n", contingent_team_id: 4, team: { name: "B" } }, { name: "B" }],
  ])("%s", (_, incoming, team) => {
    const store = new NodeStore([{ id: "n", contingent_team_id: 4, team: { name: "A" } }], keepTeam("contingent_team_id"));
    store.update(incoming);
    expect(store.get("n")?.team).toEqual(team);
  });
});
