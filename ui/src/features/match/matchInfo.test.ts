import { describe, expect, it } from "vitest";
import { matchTitle, panelMetaOf, type BracketInformation } from "./matchInfo";
import { numberEntered } from "./numberInput";

describe("a match's names", () => {
  it.each([
    ["Kumite U21", 0, 3, "Kumite U21 - Pool 1 - Match 3"],
    ["Kata Open", 101, 12, "Kata Open - Semifinal 2 - Match 12"],
    ["Team", 10_000, 1, "Team - Final - Match 1"],
  ])("the title of %s, pool %i, match %i", (name, pool, match, title) => {
    expect(matchTitle(name, pool, match)).toBe(title);
  });

  it("gives the scoreboard the class, the match and the pool, pool 0 when the pool has none", () => {
    const info = {
      bracket: { id: "b", match_num: 7, aka: { id: "a" }, ao: { id: "o" } },
      event_class: { id: 1, name: "Kumite U21" },
      tournament: {},
    } satisfies BracketInformation;
    expect(panelMetaOf(info)).toEqual({ eventClass: "Kumite U21", match: "Match 7", tournament: "Pool 1" });
  });
});

describe("a number input's value", () => {
  it.each([
    [12, 12],
    [-2.5, -2.5],
    ["", 0],
    ["-", 0],
    ["3.5", 3.5],
  ] as const)("%j stores %d", (value, stored) => {
    expect(numberEntered(value)).toBe(stored);
  });
});
