import { describe, expect, it } from "vitest";
import { decidedStatuses, decisionPush, hansokuPush, matchStoreOf, pointAddedPushes, pointRemovedPushes, withPoint, withoutPoint, type KumiteBracketInformation, type ScoreHistory } from "./match";

const record = (id: string, score: string, time: number | null = 0): ScoreHistory => ({ id, kumite_bracket_id: "aka-node", score, time });
const ids = { aka: "aka-node", ao: "ao-node" };

describe("a loaded answer fills the whole store", () => {
  const info: KumiteBracketInformation = {
    event: { name: "Open Cup" },
    event_class: { id: 4, name: "Kumite -60" },
    tournament: { pool: 1 },
    cancelable: true,
    bracket: {
      id: "match",
      match_num: 3,
      aka: { id: "aka-node", athlete_id: 11, athlete_name: "Ann", athlete_contingent: "East", athlete_school: "Dojo", c1: "c2", vr_status: false, score: 4, status: null, scores: [record("h2", "yuko"), record("h1", "ippon")] },
      ao: { id: "ao-node", athlete_id: 12, athlete_name: "Bea", athlete_contingent: null, athlete_school: null, c1: null, vr_status: true, score: null, status: "loser" },
    },
    upcomings: [{ id: "next", aka: { id: "n1", athlete_id: 13, athlete_name: "Cid", athlete_contingent: "West", athlete_school: null }, ao: { id: "n2", match_num: 2 } }],
  };

  it("each side from its node, with the marks off", () => {
    const store = matchStoreOf(info);
    expect(store.eventTitle).toBe("Open Cup");
    expect(store.aka).toEqual({
      bracketId: "aka-node",
      knockout: false,
      sensu: false,
      vr: false,
      penalty: "c2",
      allowVr: false,
      score: 4,
      scores: [record("h2", "yuko"), record("h1", "ippon")],
      status: null,
      participant: { id: 11, name: "Ann", contingent: "East", school: "Dojo" },
    });
    expect(store.ao).toMatchObject({ score: 0, scores: [], status: "loser", allowVr: true, penalty: null, participant: { id: 12, contingent: "", school: "" } });
  });

  it("the coming matches with empty ids and empty texts for open sides", () => {
    expect(matchStoreOf(info).nextMatches).toEqual([
      { aka: { id: "", name: "Cid", contingent: "West", school: "" }, ao: { id: "", name: "", contingent: "", school: "" } },
    ]);
    expect(matchStoreOf({ ...info, event: null, upcomings: undefined })).toMatchObject({ eventTitle: "", nextMatches: [] });
  });
});

describe("answers change the side as the store holds it, and the totals sent are read back from it", () => {
  it("two quick ippon answers give 3 then 6, each pushed with its own record and stamp", () => {
    let side = { score: 0, scores: [] as unknown[] };
    const sent = [record("p1", "ippon", 120_000), record("p2", "ippon", 119_000)].flatMap((answer) => {
      side = withPoint(side, answer);
      return pointAddedPushes("aka-node", side.score, answer, answer.time ?? 0);
    });
    expect(sent).toEqual([
      { request: "putBracketScore", node: "aka-node", score: 3 },
      { request: "postScoreHistory", node: "aka-node", id: "p1", points: 3, time: 120_000 },
      { request: "putBracketScore", node: "aka-node", score: 6 },
      { request: "postScoreHistory", node: "aka-node", id: "p2", points: 3, time: 119_000 },
    ]);
    expect(side.scores.map((entry) => (entry as ScoreHistory).id)).toEqual(["p2", "p1"]);
  });

  it("taking a point back removes that record only and subtracts its kind", () => {
    const side = { score: 6, scores: [record("y", "yuko"), record("w", "wazaari"), record("i", "ippon")] as unknown[] };
    const after = withoutPoint(side, record("w", "wazaari"));
    expect(after).toEqual({ score: 4, scores: [record("y", "yuko"), record("i", "ippon")] });
    expect(pointRemovedPushes("aka-node", after.score, record("w", "wazaari"))).toEqual([
      { request: "putBracketScore", node: "aka-node", score: 4 },
      { request: "deleteScoreHistory", id: "w" },
    ]);
  });
});

describe("decisions", () => {
  it.each([
    { side: "aka", status: "winner", statuses: { aka: "winner", ao: "loser" }, result: ["aka-node", "ao-node", "winner", "loser"] },
    { side: "ao", status: "hantai", statuses: { ao: "hantai", aka: "loser" }, result: ["ao-node", "aka-node", "hantai", "loser"] },
    { side: "aka", status: "shikkaku", statuses: { aka: "shikkaku", ao: "winner" }, result: ["ao-node", "aka-node", "winner", "shikkaku"] },
    { side: "ao", status: "kikken", statuses: { ao: "kikken", aka: "winner" }, result: ["aka-node", "ao-node", "winner", "kikken"] },
  ] as const)("$status on $side", ({ side, status, statuses, result }) => {
    expect(decidedStatuses(side, status)).toEqual(statuses);
    const [winner_bracket_id, loser_bracket_id, winner_status, loser_status] = result;
    expect(decisionPush("match", side, status, ids)).toEqual({ request: "postBracketResult", node: "match", result: { winner_bracket_id, loser_bracket_id, winner_status, loser_status } });
  });

  it("the penalty h on ao names aka the winner and ao the hansoku loser", () => {
    expect(hansokuPush("match", "ao", ids).result).toEqual({ winner_bracket_id: "aka-node", loser_bracket_id: "ao-node", winner_status: "winner", loser_status: "hansoku" });
  });
});
