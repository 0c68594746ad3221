import { describe, expect, it } from "vitest";
import { isTeamKumite, kataGroupBody, medalBodies } from "./reactions";

describe("pushed bodies", () => {
  it("a kata pool names each node's performer by athlete, else team, else null; no brackets is an empty list", () => {
    const node = (id: string, athlete_id: number | null, contingent_team_id: number | null) => ({
      id, athlete_id, contingent_team_id, kata_tournament_id: "p", match_num: 0, parent_id: "f", lft_uuid: null, rgt_uuid: null, total_score: 3,
    });
    const body = kataGroupBody({ id: "p", event_class_id: 3, pool: 10000, checksum: "c", finalized: true, brackets: [node("a", 7, 2), node("b", null, 2), node("c", null, null)] });
    expect(Object.keys(body)).toEqual(["id", "event_class_id", "pool", "checksum", "brackets"]);
    expect(body.brackets.map((entry) => entry.participant_id)).toEqual([7, 2, null]);
    expect(Object.keys(body.brackets[0] ?? {})).toEqual(["id", "participant_id", "kata_tournament_id", "match_num", "parent_id", "lft_uuid", "rgt_uuid"]);
    expect(kataGroupBody({ id: "p", event_class_id: 3, pool: 0, checksum: "c" }).brackets).toEqual([]);
  });

  it("medals carry their type_ as type, in the payload's order", () => {
    expect(medalBodies([{ id: "x", awardee_id: 4, event_class_id: 3, category: "group", type_: 2, athlete_name: "n" }])).toEqual([
      { awardee_id: 4, event_class_id: 3, category: "group", type: 2 },
    ]);
  });

  it.each([
    [{ id: 1, type_: "kumite", category: "group" }, true],
    [{ id: 1, type_: "kumite", category: "single" }, false],
    [{ id: 1, type_: "kata", category: "group" }, false],
  ])("%j is team kumite: %s", (cls, team) => expect(isTeamKumite(cls)).toBe(team));
});
