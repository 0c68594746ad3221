import { describe, expect, it } from "vitest";
import type { Bout, BoutSide, KumiteGroupMatchData } from "../../stores";
import {
  boutAdded,
  boutCancelled,
  boutDecided,
  boutDeleted,
  boutPenalised,
  boutScored,
  boutScoreRemoved,
  teamCancelled,
  teamDecided,
  type Outcome,
  type Push,
} from "./outcomes";
import { boutRecord, newBout, teamPoints } from "./teamMatch";

const side = (sideId: string, status: string | null = null, score = 0, scores: unknown[] = []): BoutSide => ({
  sideId,
  score,
  scores,
  participant: { id: 1, athlete_id: 0, name: "", contingent: "", school: "" },
  vr: false,
  sensu: false,
  knockout: false,
  status,
  penalty: null,
});

const bout = (id: string, aka: BoutSide, ao: BoutSide): Bout => ({ id, match_num: 1, aka, ao });

const team = (bracketId: string, score: number | null, status: string | null = null) => ({
  bracketId,
  score: score as number,
  participant: { contingentId: 0, id: 0, name: "", members: [] },
  status,
  allowVr: true,
});

// Bout b1 won by aka 3:0 with one ippon, b2 open with a yuko for ao; aka has won one bout, ao's
// count is still empty.
const ippon = { id: "k1", time: 170000, score: "ippon" };
const yuko = { id: "k2", time: 150000, score: "yuko" };
const STATE: KumiteGroupMatchData = {
  bracketId: "m",
  active_match: 1,
  aka: team("ta", 1),
  ao: team("to", null),
  matches: [bout("b1", side("s1a", "winner", 3, [ippon]), side("s1o", "loser")), bout("b2", side("s2a"), side("s2o", null, 1, [yuko]))],
};

const counts = (state: KumiteGroupMatchData, outcome: Outcome) => ({
  aka: (outcome.next.aka ?? state.aka).score ?? 0,
  ao: (outcome.next.ao ?? state.ao).score ?? 0,
});
const boutOf = (outcome: Outcome, id: string) => outcome.next.matches?.find((entry) => entry.id === id);

describe("the bout count and the requests after each answer", () => {
  const rows: [name: string, outcome: Outcome, aka: number, ao: number, pushes: Push[]][] = [
    [
      "a win counts for its own team, from the count held when the answer came",
      boutDecided(STATE, "b2", "aka", "winner"),
      2,
      0,
      [
        { request: "putSideStatus", args: ["s2a", "winner", "s2o"] },
        { request: "putTeamScore", args: ["ta", 2] },
      ],
    ],
    [
      "hantai counts for its own team",
      boutDecided(STATE, "b2", "ao", "hantai"),
      1,
      1,
      [
        { request: "putSideStatus", args: ["s2o", "hantai", "s2a"] },
        { request: "putTeamScore", args: ["to", 1] },
      ],
    ],
    [
      "kikken counts for the other team",
      boutDecided(STATE, "b2", "aka", "kikken"),
      1,
      1,
      [
        { request: "putSideStatus", args: ["s2a", "kikken", "s2o"] },
        { request: "putTeamScore", args: ["to", 1] },
      ],
    ],
    [
      "the penalty h disqualifies and counts for the other team",
      boutPenalised(STATE, "b2", "ao", "h"),
      2,
      0,
      [
        { request: "putSidePenalty", args: ["s2o", "h"] },
        { request: "putSideStatus", args: ["s2o", "hansoku", "s2a"] },
        { request: "putTeamScore", args: ["ta", 2] },
      ],
    ],
    ["an h whose disqualification failed is only a penalty", boutPenalised(STATE, "b2", "ao", "h", false), 1, 0, [{ request: "putSidePenalty", args: ["s2o", "h"] }]],
    ["a lesser penalty counts nothing", boutPenalised(STATE, "b2", "aka", "c2"), 1, 0, [{ request: "putSidePenalty", args: ["s2a", "c2"] }]],
    [
      "cancelling a decided bout takes its count back",
      boutCancelled(STATE, "b1"),
      0,
      0,
      [
        { request: "deleteBoutStatus", args: ["b1"] },
        { request: "putTeamScore", args: ["ta", 0] },
      ],
    ],
    [
      "deleting a decided bout takes its count back",
      boutDeleted(STATE, "b1"),
      0,
      0,
      [
        { request: "deleteBout", args: ["b1"] },
        { request: "putTeamScore", args: ["ta", 0] },
      ],
    ],
    ["deleting an open bout counts nothing", boutDeleted(STATE, "b2"), 1, 0, [{ request: "deleteBout", args: ["b2"] }]],
    [
      "a point is pushed with its kind and the time sent",
      boutScored(STATE, "b2", "aka", { id: "k3", time: 100000, score: "wazaari" }, 100000),
      1,
      0,
      [{ request: "postSideScore", args: ["s2a", "k3", "wazaari", 100000] }],
    ],
    ["a point taken back", boutScoreRemoved(STATE, "b2", "ao", "k2"), 1, 0, [{ request: "deleteSideScore", args: ["k2"] }]],
    [
      "the team winner names the other team node",
      teamDecided(STATE, "ao"),
      1,
      0,
      [{ request: "putTeamStatus", args: ["to", "ta"] }],
    ],
    ["the team result cancelled", teamCancelled(STATE), 1, 0, [{ request: "deleteTeamStatus", args: ["m"] }]],
  ];
  it.each(rows)("%s", (_name, outcome, aka, ao, pushes) => {
    expect(counts(STATE, outcome)).toStrictEqual({ aka, ao });
    expect(outcome.pushes).toStrictEqual(pushes);
  });
});

describe("the bout after each answer", () => {
  it("a decision sets both statuses; a cancellation clears them", () => {
    const decided = boutOf(boutDecided(STATE, "b2", "aka", "shikkaku"), "b2");
    expect([decided?.aka.status, decided?.ao.status]).toStrictEqual(["shikkaku", "winner"]);
    const cancelled = boutOf(boutCancelled(STATE, "b1"), "b1");
    expect([cancelled?.aka.status, cancelled?.ao.status]).toStrictEqual([null, null]);
  });

  it("a point adds its worth and keeps the points oldest first; taking it back removes that one", () => {
    const scored = boutOf(boutScored(STATE, "b2", "ao", { id: "k3", time: 90000, score: "ippon" }, 90000), "b2");
    expect(scored?.ao.score).toBe(4);
    expect(scored?.ao.scores).toStrictEqual([yuko, { id: "k3", time: 90000, score: "ippon" }]);
    const removed = boutOf(boutScoreRemoved(STATE, "b1", "aka", "k1"), "b1");
    expect([removed?.aka.score, removed?.aka.scores]).toStrictEqual([0, []]);
  });

  it("two answers in a row each start from the store the one before left", () => {
    const first = boutScored(STATE, "b2", "aka", { id: "x", time: 1, score: "ippon" }, 1);
    const after = { ...STATE, ...first.next };
    expect(boutOf(boutScored(after, "b2", "aka", { id: "y", time: 1, score: "ippon" }, 1), "b2")?.aka.score).toBe(6);
    const won = { ...STATE, ...boutDecided(STATE, "b2", "ao", "winner").next };
    expect(boutDeleted(won, "b2").pushes.at(-1)).toStrictEqual({ request: "putTeamScore", args: ["to", 0] });
  });

  it("deleting moves the later bouts up; an answer for a bout no longer held changes nothing", () => {
    expect(boutDeleted(STATE, "b1").next.matches?.map((entry) => entry.id)).toStrictEqual(["b2"]);
    expect(boutDecided(STATE, "gone", "aka", "winner")).toStrictEqual({ next: {}, pushes: [] });
  });

  it("the team decision gives the other team the loss", () => {
    const { next } = teamDecided(STATE, "aka");
    expect([next.aka?.status, next.ao?.status]).toStrictEqual(["winner", "loser"]);
  });
});

describe("a new bout", () => {
  const ids = ["bout", "side-aka", "side-ao"];
  const made = () =>
    newBout(
      2,
      {
        aka: { id: 11, athlete_id: 5, name: "Ann", school: "North Dojo" },
        ao: { id: "22", athlete_id: 6, name: "Bea", school: "West Dojo" },
      },
      (() => {
        let i = 0;
        return () => ids[i++] ?? "?";
      })(),
    );

  it("is numbered after the bouts there and fought by the chosen members", () => {
    const bout = made();
    expect([bout.id, bout.match_num, bout.aka.sideId, bout.ao.sideId]).toStrictEqual(["bout", 3, "side-aka", "side-ao"]);
    expect(bout.ao.participant).toStrictEqual({ id: 22, athlete_id: 6, name: "Bea", contingent: "", school: "West Dojo" });
  });

  it("is recorded with its keys in order and empty sides that name only the team row", () => {
    const side = (id: string, member: number) =>
      `{"athlete_team":{"id":0,"athlete_id":0,"athlete_name":"","athlete_nickname":"","athlete_school":"","performs":false,"team_id":0},` +
      `"id":"${id}","athlete_team_id":${member},"c1":null,"c2":null,"scores":[],"status":null,"score":0,"created_at":null,"updated_at":null}`;
    expect(JSON.stringify(boutRecord(made(), "m"))).toBe(
      `{"id":"bout","kumite_group_bracket_id":"m","match_num":3,"lft_side_id":"side-aka","lft_side":${side("side-aka", 11)},` +
        `"rgt_side_id":"side-ao","rgt_side":${side("side-ao", 22)},"created_at":null,"updated_at":null}`,
    );
  });

  it("is appended and posted to the match node with the record sent", () => {
    const bout = made();
    const record = boutRecord(bout, "m");
    const outcome = boutAdded(STATE, bout, record);
    expect(outcome.next.matches?.map((entry) => entry.id)).toStrictEqual(["b1", "b2", "bout"]);
    expect(outcome.pushes).toStrictEqual([{ request: "postBout", args: ["m", record] }]);
  });
});

it("a team's points are the sum of its sides' points over all bouts", () => {
  expect([teamPoints(STATE.matches, "aka"), teamPoints(STATE.matches, "ao")]).toStrictEqual([3, 1]);
});
