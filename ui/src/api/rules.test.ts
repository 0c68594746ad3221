import { describe, expect, it } from "vitest";
import { boutCountChange, hansokuResult, heldNumber, kumiteResult, opponentStatus, pointsOf, type BoutEvent, type CountChange, type Side } from "./rules";

const ids = { aka: "A", ao: "B" };

describe("kumiteResult", () => {
  const rows: [side: Side, status: string, winner: string, loser: string, winnerStatus: string, loserStatus: string][] = [
    ["aka", "winner", "A", "B", "winner", "loser"],
    ["aka", "hantai", "A", "B", "hantai", "loser"],
    ["ao", "winner", "B", "A", "winner", "loser"],
    ["aka", "kikken", "B", "A", "winner", "kikken"],
    ["aka", "shikkaku", "B", "A", "winner", "shikkaku"],
    ["ao", "kikken", "A", "B", "winner", "kikken"],
  ];
  it.each(rows)("%s %s", (side, status, winner, loser, winnerStatus, loserStatus) => {
    expect(kumiteResult(side, status, ids)).toStrictEqual({
      winner_bracket_id: winner,
      loser_bracket_id: loser,
      winner_status: winnerStatus,
      loser_status: loserStatus,
    });
  });

  it("the disqualifying penalty makes the other side the winner", () => {
    expect(hansokuResult("ao", ids)).toStrictEqual({ winner_bracket_id: "A", loser_bracket_id: "B", winner_status: "winner", loser_status: "hansoku" });
  });

  it.each([["winner", "loser"], ["hantai", "loser"], ["kikken", "winner"], ["shikkaku", "winner"]])("opponent of %s is %s", (status, expected) => {
    expect(opponentStatus(status)).toBe(expected);
  });
});

describe("boutCountChange", () => {
  const rows: [name: string, event: BoutEvent, expected: CountChange | null][] = [
    ["a win counts for its own team", { kind: "decided", side: "ao", status: "winner" }, { team: "ao", delta: 1 }],
    ["hantai counts for its own team", { kind: "decided", side: "aka", status: "hantai" }, { team: "aka", delta: 1 }],
    ["kikken counts for the other team", { kind: "decided", side: "aka", status: "kikken" }, { team: "ao", delta: 1 }],
    ["hansoku counts for the other team", { kind: "hansoku", side: "ao" }, { team: "aka", delta: 1 }],
    ["undoing takes it from aka when aka won", { kind: "undone", akaStatus: "hantai", aoStatus: "loser" }, { team: "aka", delta: -1 }],
    ["undoing takes it from ao when aka did not win", { kind: "undone", akaStatus: "kikken", aoStatus: "winner" }, { team: "ao", delta: -1 }],
    ["undoing a bout with one status counts nothing", { kind: "undone", akaStatus: "winner", aoStatus: null }, null],
    ["undoing an undecided bout counts nothing", { kind: "undone", akaStatus: null, aoStatus: null }, null],
  ];
  it.each(rows)("%s", (_name, event, expected) => {
    expect(boutCountChange(event)).toStrictEqual(expected);
  });
});

it.each([["ippon", 3], ["wazaari", 2], ["yuko", 1], ["senshu", 0]] as const)("%s is worth %i", (kind, points) => {
  expect(pointsOf(kind)).toBe(points);
});

it.each([[null, 0], [undefined, 0], ["", 0], [4, 4], ["3", 3]] as const)("held %s counts as %i", (held, expected) => {
  expect(heldNumber(held)).toBe(expected);
});
