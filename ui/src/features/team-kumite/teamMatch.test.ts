import { expect, it } from "vitest";
import { missingTeams, teamMatchOf, type TeamMatchInformation } from "./teamMatch";

const team = (id: number, name: string, contingent: string) => ({
  id,
  contingent_id: id + 100,
  contingent_name: contingent,
  name,
  members: [{ id: id * 10 + 1, athlete_id: 1, athlete_name: `${name} one`, athlete_nickname: "", athlete_school: "Dojo", performs: false, team_id: id }],
});

const side = (id: string, member: number, extra: object = {}) => ({
  id,
  athlete_team_id: member,
  athlete_team: { id: member, athlete_id: member + 500, athlete_name: `Athlete ${member}`, athlete_school: "Dojo" },
  status: null,
  c1: null,
  c2: null,
  score: null,
  scores: [],
  ...extra,
});

const info = (aoTeam: ReturnType<typeof team> | null): TeamMatchInformation => ({
  bracket: {
    id: "m",
    match_num: 1,
    matches: [
      {
        id: "b1",
        match_num: 1,
        lft_side_id: "s1",
        lft_side: side("s1", 11, { status: "winner", c1: "c2", score: 3, scores: [{ id: "k", time: 1, score: "ippon" }] }),
        rgt_side_id: "s2",
        rgt_side: side("s2", 21, { status: "loser" }),
      },
    ],
    aka: { id: "a", team_id: 1, score: 1, status: "winner", vr_status: false, team: team(1, "A", "North") },
    ao: { id: "o", team_id: aoTeam ? 2 : null, score: null, status: null, vr_status: null, team: aoTeam },
  },
  event_class: { id: 20, name: "Team Kumite" },
  tournament: { pool: 0 },
});

it("the store is filled from the answer and opens on the overview", () => {
  expect(teamMatchOf(info(team(2, "B", "West")))).toStrictEqual({
    bracketId: "m",
    active_match: null,
    allowVr: false,
    aka: {
      bracketId: "a",
      score: 1,
      participant: { id: 1, contingentId: 101, name: "North (A)", members: [{ id: 11, athlete_id: 1, name: "A one", school: "Dojo" }] },
      status: "winner",
      allowVr: false,
    },
    ao: {
      bracketId: "o",
      score: 0,
      participant: { id: 2, contingentId: 102, name: "West (B)", members: [{ id: 21, athlete_id: 1, name: "B one", school: "Dojo" }] },
      status: null,
      allowVr: true,
    },
    matches: [
      {
        id: "b1",
        match_num: 1,
        aka: {
          sideId: "s1",
          score: 3,
          scores: [{ id: "k", time: 1, score: "ippon" }],
          participant: { id: 11, athlete_id: 511, name: "Athlete 11", contingent: "North", school: "Dojo" },
          vr: false,
          sensu: false,
          knockout: false,
          status: "winner",
          penalty: "c2",
        },
        ao: {
          sideId: "s2",
          score: 0,
          scores: [],
          participant: { id: 21, athlete_id: 521, name: "Athlete 21", contingent: "West", school: "Dojo" },
          vr: false,
          sensu: false,
          knockout: false,
          status: "loser",
          penalty: null,
        },
      },
    ],
  });
});

it("a side without its team yet is filled empty and named as missing", () => {
  const answer = info(null);
  const { ao, matches } = teamMatchOf(answer);
  expect([ao.participant.name, ao.participant.members, ao.participant.contingentId, matches[0]?.ao.participant.contingent]).toStrictEqual(["", [], 0, ""]);
  expect(missingTeams(answer)).toStrictEqual({ aka: false, ao: true });
});
