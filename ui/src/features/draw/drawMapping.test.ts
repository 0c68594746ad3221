import { describe, expect, it } from "vitest";
import { saveEventClassBracketsArgs, uploadBody, type LocalClass } from "./drawMapping";

const athlete = (id: number, name: string) => ({ id, name, nickname: name.split(" ")[0], school: { alias: `Dojo ${id}` }, contingent: { name: "North" } });
const serviceClass = {
  type: "kumite",
  id: 11,
  event_id: 1,
  name: "Kumite",
  category: "single",
  sub_category: "Open",
  botb: false,
  checksum: "c11",
  referchange_mode: "",
  drawn_at: "2026-01-06T11:00:00+01:00",
  drawn: true,
  tournament_system: "single_elimination",
  extra: "not picked",
};
const medals = [{ awardee_id: 101, event_class_id: 11, category: "single", type: 1, athlete: athlete(101, "Aka Fighter") }, null, {}];
const ids = () => {
  let n = 0;
  return () => `id-${++n}`;
};
const local = (type_: string, category: string): LocalClass => ({ id: 11, event_id: 1, type_, category, downloaded_at: null });

const expectedClass = {
  id: 11,
  event_id: 1,
  name: "Kumite",
  category: "single",
  sub_category: "Open",
  botb: false,
  checksum: "c11",
  referchange_mode: "",
  drawn_at: "2026-01-06T10:00:00.000",
  type: "kumite",
  drawn: true,
  tournament_system: "single_elimination",
  type_: "kumite",
};
const expectedMedal = {
  id: "id-1",
  awardee_id: 101,
  event_class_id: 11,
  category: "single",
  type_: 1,
  athlete_name: "Aka Fighter",
  athlete_nickname: "Aka",
  athlete_school: "Dojo 101",
  athlete_contingent: "North",
};
const pool = { id: "p1", checksum: "x", event_class_id: 11, pool: 0, finalized: false };
const side = (id: string) => ({ id, athlete_team_id: 5, status: null, c1: null, c2: null, score: 0, extra: 1 });
const member = (id: number, team: number, index: number) => ({ ...athlete(id, `Member ${id}`), pivot: { id: team * 10 + index, team_id: team } });
const team = (id: number, size: number) => ({
  id,
  event_contingent_id: id * 100,
  name: `T${id}`,
  contingent: { name: `C${id}` },
  athletes: Array.from({ length: size }, (_, i) => member(id * 1000 + i, id, i)),
});
const expectedMembers = (id: number, size: number, performs: boolean) =>
  Array.from({ length: size }, (_, i) => ({
    id: id * 10 + i,
    athlete_id: id * 1000 + i,
    athlete_name: `Member ${id * 1000 + i}`,
    athlete_nickname: "Member",
    athlete_school: `Dojo ${id * 1000 + i}`,
    performs,
    team_id: id,
  }));

const cases = [
  {
    name: "individual kumite: athletes flattened, no teams",
    local: local("kumite", "single"),
    pools: [
      {
        ...pool,
        brackets: [
          { id: "n1", kumite_tournament_id: "p1", match_num: 1, status: null, c1: null, c2: null, score: null, parent_id: null, lft_uuid: "n2", rgt_uuid: null, athlete: null },
          { id: "n2", kumite_tournament_id: "p1", match_num: 0, status: "winner", c1: "c1", c2: null, score: 3, parent_id: "n1", lft_uuid: null, rgt_uuid: null, athlete: athlete(101, "Aka Fighter") },
        ],
      },
    ],
    data: {
      type: "Kumite",
      data: [
        {
          ...pool,
          brackets: [
            { id: "n1", kumite_tournament_id: "p1", match_num: 1, status: null, c1: null, c2: null, score: null, parent_id: null, lft_uuid: "n2", rgt_uuid: null, athlete_id: null, athlete_name: null, athlete_nickname: null, athlete_school: null, athlete_contingent: null, vr_status: true },
            { id: "n2", kumite_tournament_id: "p1", match_num: 0, status: "winner", c1: "c1", c2: null, score: 3, parent_id: "n1", lft_uuid: null, rgt_uuid: null, athlete_id: 101, athlete_name: "Aka Fighter", athlete_nickname: "Aka", athlete_school: "Dojo 101", athlete_contingent: "North", vr_status: true },
          ],
        },
      ],
    },
    teams: null,
  },
  {
    name: "team kumite: placeholder fighters on every side, teams by id",
    local: local("kumite", "group"),
    pools: [
      {
        ...pool,
        team_brackets: [
          {
            id: "t1", team_id: 22, kumite_tournament_id: "p1", match_num: 1, status: null, score: 1, parent_id: null, lft_uuid: null, rgt_uuid: null, created_at: "2026-01-06T10:00:00Z", team: team(22, 2),
            matches: [{ id: "b1", kumite_group_bracket_id: "t1", match_num: 1, lft_side_id: "s1", rgt_side_id: "s2", score: 0, created_at: null, lft_side: side("s1"), rgt_side: side("s2") }],
          },
          { id: "t2", team_id: 21, kumite_tournament_id: "p1", match_num: 0, status: null, score: null, parent_id: "t1", lft_uuid: null, rgt_uuid: null, team: team(21, 1), matches: [] },
          { id: "t3", team_id: 22, kumite_tournament_id: "p1", match_num: 0, status: null, score: null, parent_id: "t1", lft_uuid: null, rgt_uuid: null, team: team(99, 0), matches: [] },
        ],
      },
    ],
    data: {
      type: "KumiteGroup",
      data: [
        {
          ...pool,
          brackets: [
            {
              id: "t1", team_id: 22, kumite_tournament_id: "p1", match_num: 1, status: null, score: 1, parent_id: null, lft_uuid: null, rgt_uuid: null, vr_status: true, team: null, created_at: "2026-01-06T10:00:00.000",
              matches: [
                {
                  id: "b1", kumite_group_bracket_id: "t1", match_num: 1, lft_side_id: "s1", rgt_side_id: "s2", score: 0, created_at: null,
                  lft_side: { id: "s1", athlete_team_id: 5, status: null, c1: null, c2: null, score: 0, athlete_team: { id: 0, athlete_id: 0, athlete_name: "", athlete_nickname: "", athlete_school: "", performs: false, team_id: 0 }, scores: [] },
                  rgt_side: { id: "s2", athlete_team_id: 5, status: null, c1: null, c2: null, score: 0, athlete_team: { id: 0, athlete_id: 0, athlete_name: "", athlete_nickname: "", athlete_school: "", performs: false, team_id: 0 }, scores: [] },
                },
              ],
            },
            { id: "t2", team_id: 21, kumite_tournament_id: "p1", match_num: 0, status: null, score: null, parent_id: "t1", lft_uuid: null, rgt_uuid: null, vr_status: true, team: null, created_at: null, matches: [] },
            { id: "t3", team_id: 22, kumite_tournament_id: "p1", match_num: 0, status: null, score: null, parent_id: "t1", lft_uuid: null, rgt_uuid: null, vr_status: true, team: null, created_at: null, matches: [] },
          ],
        },
      ],
    },
    teams: [
      { id: 21, contingent_id: 2100, name: "T21", contingent_name: "C21", event_class_id: 11, members: expectedMembers(21, 1, false) },
      { id: 22, contingent_id: 2200, name: "T22", contingent_name: "C22", event_class_id: 11, members: expectedMembers(22, 2, false) },
    ],
  },
  {
    name: "team kata: scores locked, teams of three perform",
    local: local("kata", "group"),
    pools: [
      {
        ...pool,
        brackets: [
          { id: "k1", kata_tournament_id: "p1", match_num: 1, status: null, total_score: 24.5, parent_id: null, lft_uuid: "k2", rgt_uuid: "k3", scores: [{ id: "s", jury: 1, tech: 8, locked: false }], participant_type: "athlete", participant_id: 7, participant: athlete(7, "Solo Kata") },
          { id: "k2", kata_tournament_id: "p1", match_num: 0, status: null, total_score: null, parent_id: "k1", lft_uuid: null, rgt_uuid: null, participant_type: "team", participant_id: 32, participant: team(32, 3) },
          { id: "k3", kata_tournament_id: "p1", match_num: 0, status: null, total_score: null, parent_id: "k1", lft_uuid: null, rgt_uuid: null, participant_id: 31, participant: team(31, 2) },
        ],
      },
    ],
    data: {
      type: "Kata",
      data: [
        {
          ...pool,
          brackets: [
            { id: "k1", kata_tournament_id: "p1", match_num: 1, status: null, total_score: 24.5, parent_id: null, lft_uuid: "k2", rgt_uuid: "k3", scores: [{ id: "s", jury: 1, tech: 8, locked: true }], athlete_id: 7, athlete_name: "Solo Kata", athlete_nickname: "Solo", athlete_school: "Dojo 7", athlete_contingent: "North", type_: "athlete" },
            { id: "k2", kata_tournament_id: "p1", match_num: 0, status: null, total_score: null, parent_id: "k1", lft_uuid: null, rgt_uuid: null, contingent_team_id: 32, type_: "team" },
            { id: "k3", kata_tournament_id: "p1", match_num: 0, status: null, total_score: null, parent_id: "k1", lft_uuid: null, rgt_uuid: null, contingent_team_id: 31, type_: "team" },
          ],
        },
      ],
    },
    teams: [
      { id: 31, contingent_id: 3100, name: "T31", contingent_name: "C31", event_class_id: 11, members: expectedMembers(31, 2, false) },
      { id: 32, contingent_id: 3200, name: "T32", contingent_name: "C32", event_class_id: 11, members: expectedMembers(32, 3, true) },
    ],
  },
];

describe("the downloaded draw as save_event_class_brackets takes it", () => {
  it.each(cases)("$name", ({ local: cls, pools, data, teams }) => {
    const args = saveEventClassBracketsArgs(cls, { serviceClass, medals, pools }, true, ids());
    // toStrictEqual: a member that should be absent must not stand there as undefined.
    expect(args).toStrictEqual({ overwrite: true, data: { event_class: expectedClass, data, teams, medals: [expectedMedal] } });
    expect(Object.keys(args.data.event_class)).toEqual(Object.keys(expectedClass));
  });

  it("fresh medal ids every time", () => {
    const first = saveEventClassBracketsArgs(local("kata", "single"), { serviceClass, medals, pools: [] }, false);
    const second = saveEventClassBracketsArgs(local("kata", "single"), { serviceClass, medals, pools: [] }, false);
    expect(first.data.medals[0]?.id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(first.data.medals[0]?.id).not.toBe(second.data.medals[0]?.id);
    expect(first.data.teams).toBeNull();
  });

  it.each([
    ["a pool without its node list", local("kumite", "single"), [{ ...pool }]],
    ["a team node without bouts", local("kumite", "group"), [{ ...pool, team_brackets: [{ id: "t" }] }]],
    ["a team member without a pivot", local("kata", "group"), [{ ...pool, brackets: [{ id: "k", participant_id: 1, participant: { id: 1, athletes: [{ id: 2, school: {} }] } }] }]],
    ["a date that is no date", local("kumite", "group"), [{ ...pool, team_brackets: [{ id: "t", created_at: "later", matches: [] }] }]],
  ])("fails on %s", (_, cls, pools) => {
    expect(() => saveEventClassBracketsArgs(cls, { serviceClass, medals: [], pools }, false)).toThrow();
  });
});

describe("the upload body", () => {
  it("puts the class first, then the full data in its order; kata nodes name their participant", () => {
    const body = uploadBody(
      { id: 11 },
      {
        type: "Kata",
        tournaments: [],
        brackets: [
          { id: "a", athlete_id: 7, contingent_team_id: 3, type_: "athlete" },
          { id: "b", athlete_id: null, contingent_team_id: 3, type_: "team" },
          { id: "c", athlete_id: null, contingent_team_id: null, type_: "team" },
        ],
        scores: [],
        medals: [],
      },
    );
    expect(Object.keys(body)).toEqual(["event_class_data", "type", "tournaments", "brackets", "scores", "medals"]);
    expect((body.brackets as Record<string, unknown>[]).map((node) => [node.participant_id, node.participant_type])).toEqual([
      [7, "athlete"],
      [3, "team"],
      [null, "team"],
    ]);
  });

  it("leaves a kumite class's brackets as they are", () => {
    const brackets = [{ id: "a", athlete_id: 7 }];
    expect(uploadBody({ id: 11 }, { type: "Kumite", brackets }).brackets).toEqual(brackets);
  });
});
