import { describe, expect, it } from "vitest";
import { kataMatch } from "../../stores";
import { KATA_ENTRIES } from "./kataList";
import type { KataBracketInformation, KataSideNode, KataTeam } from "./record";
import { canSwitchMember, emptyKataSides, reloadedKataMatch, upcomingHalf } from "./sides";

const team = (name: string, performing: boolean[]): KataTeam => ({
  name,
  contingent_name: "West",
  contingent_id: 4,
  members: performing.map((performs, index) => ({ id: 10 + index, athlete_name: `${name}${index + 1}`, athlete_school: "Dojo", performs })),
});

const athlete = (id: string, athleteId: number | null): KataSideNode => ({
  id,
  athlete_id: athleteId,
  athlete_name: athleteId === null ? null : `Athlete ${athleteId}`,
  athlete_contingent: "North",
  athlete_school: null,
});

function record(category: string, aka: KataSideNode, ao: KataSideNode, extra: Partial<KataBracketInformation> = {}): KataBracketInformation {
  return {
    bracket: { id: "m", match_num: 3, scoring_mode: null, aka, ao },
    upcomings: [],
    event: { name: "Open" },
    event_class: { id: 1, name: "Kata U14", category },
    tournament: { pool: 0 },
    cancelable: false,
    ...extra,
  };
}

describe("the store a load writes", () => {
  it("puts each stored score in its jury's seat in tenths and resets the display", () => {
    const aka: KataSideNode = {
      ...athlete("a", 1),
      kata: "12. Enpi",
      total_score: 21.7,
      scores: [
        { id: "s2", jury: 2, tech: 7.2, locked: true },
        { id: "s5", jury: 5, tech: null, locked: false },
      ],
    };
    const loaded = reloadedKataMatch(record("single", aka, athlete("o", 2)), { scoringMode: "vote" }, undefined);
    expect(loaded).toMatchObject({ eventTitle: "Open", showBoth: false, showScore: false, active: "aka", type: "single", juryCount: 7, scoringMode: "vote" });
    expect(loaded.aka?.scores.map((seat) => seat.value)).toEqual([null, 72, null, null, 0, null, null]);
    expect(loaded.aka?.scores[1]).toEqual({ id: "s2", locked: true, value: 72 });
    expect(loaded.aka).toMatchObject({ bracketId: "a", kata: "12. Enpi", totalScore: 21.7, total_score: 21.7, status: null });
    expect(loaded.aka?.participant).toEqual({ id: 1, name: "Athlete 1", contingent: "North", school: "", contingent_id: null, members: [] });
  });

  it.each([
    ["flag", "number", "flag"],
    ["", "vote", "vote"],
    [null, "flag", "flag"],
  ] as const)("a node's mode %j over the store's %s gives %s", (mode, current, expected) => {
    const info = record("single", athlete("a", 1), athlete("o", 2));
    info.bracket.scoring_mode = mode;
    expect(reloadedKataMatch(info, { scoringMode: current }, 5)).toMatchObject({ scoringMode: expected, juryCount: 5 });
  });

  it("lists AKA's performers only and every AO member, under the contingent and team name", () => {
    const info = record("group", { id: "a", team: team("Red", [true, false, true, true]) }, { id: "o", team: team("Blue", [true, true, true, false, false]) });
    const loaded = reloadedKataMatch(info, { scoringMode: "number" }, 7);
    expect(loaded.type).toBe("team");
    expect(loaded.aka?.participant.name).toBe("West [Red]");
    expect(loaded.aka?.participant.members?.map((member) => member.name)).toEqual(["Red1", "Red3", "Red4"]);
    expect(loaded.ao?.participant.members).toHaveLength(5);
    expect(loaded.ao?.participant.members?.[3]).toEqual({ id: 13, name: "Blue4", performs: false, school: "Dojo" });
  });

  it("leaves none of a larger team shown before, and none of its coming matches", () => {
    const store = kataMatch.use;
    const big = record("group", { id: "a", team: team("Red", [true, true, true]) }, { id: "o", team: team("Blue", [true, true, true, false, false]) }, {
      upcomings: [{ id: "u", aka: { id: "x", match_num: 7 }, ao: { id: "y", match_num: 8 } }],
    });
    store.getState().setAllValue((state) => reloadedKataMatch(big, state, 7));
    const small = record("group", { id: "a2", team: team("Green", [true, true]) }, { id: "o2", team: team("Gold", [true, true]) });
    store.getState().setAllValue((state) => reloadedKataMatch(small, state, 7));
    expect(store.getState().ao.participant.members?.map((member) => member.name)).toEqual(["Gold1", "Gold2"]);
    expect(store.getState().nextMatches).toEqual([]);
    store.getState().setAllValue((state) => reloadedKataMatch(record("single", athlete("a3", 1), athlete("o3", 2)), state, 7));
    expect(store.getState().ao.participant.members).toEqual([]);
  });

  it("names the coming matches' sides, a team by its name with every member", () => {
    const info = record("group", { id: "a", team: team("Red", [true]) }, { id: "o", team: team("Blue", [true]) }, {
      upcomings: [{ id: "u", aka: { id: "x", team: team("Teal", [false, true]) }, ao: { id: "y", match_num: 7 } }],
    });
    expect(reloadedKataMatch(info, { scoringMode: "number" }, 7).nextMatches).toEqual([
      {
        aka: {
          id: "",
          name: "Teal",
          contingent: "",
          school: "",
          members: [
            { id: 0, name: "Teal1", contingent: "", school: "", performs: false },
            { id: 0, name: "Teal2", contingent: "", school: "", performs: true },
          ],
        },
        ao: { id: "", name: "", contingent: "", school: "", members: [] },
      },
    ]);
  });
});

describe("the match body or the notice", () => {
  it.each([
    ["single", athlete("a", 1), athlete("o", 2), { aka: false, ao: false }],
    ["single", athlete("a", 1), athlete("o", null), { aka: false, ao: true }],
    ["single", athlete("a", null), athlete("o", null), { aka: true, ao: true }],
    ["group", { id: "a", team: team("Red", [true]) }, { id: "o", team: null }, { aka: true, ao: true }],
    ["group", { id: "a", team: team("Red", [true]) }, { id: "o", team: team("Blue", [true]) }, { aka: false, ao: false }],
  ] as const)("%s class: buttons %j %j give %j", (category, aka, ao, expected) => {
    expect(emptyKataSides(record(category, aka, ao))).toEqual(expected);
  });
});

describe("a team's performers", () => {
  const members = (performing: boolean[]) => performing.map((performs) => ({ performs }));
  it.each([
    [[true, true, true, false, false], 3, false],
    [[true, true, true, false, false], 0, true],
    [[true, true, false, false, false], 3, true],
    [[false, false, false], 1, true],
  ])("%j: member %i may be switched: %s", (performing, index, allowed) => {
    expect(canSwitchMember(members(performing), index)).toBe(allowed);
  });
});

describe("a coming match's half", () => {
  it.each([
    [{ id: "x", match_num: 7, team: null }, true, { pending: "Winner of match 7" }],
    [{ id: "x", match_num: 7, athlete_id: null }, false, { pending: "Winner of match 7" }],
    [athlete("x", 5), false, { title: "Athlete 5", lines: ["North", ""] }],
    [{ id: "x", team: team("Red", [true, false]) }, true, { title: "West (Red)", lines: ["Red1", "Red2"] }],
  ])("%j in a team class %s", (side, teamClass, expected) => {
    expect(upcomingHalf(side, teamClass)).toEqual(expected);
  });
});

describe("the kata list", () => {
  it("numbers its 102 entries from 1 in the federation's order", () => {
    expect(KATA_ENTRIES).toHaveLength(102);
    expect([KATA_ENTRIES[0], KATA_ENTRIES[11], KATA_ENTRIES[28], KATA_ENTRIES[101]]).toEqual(["1. Anan", "12. Enpi", "29. Heian Godan", "102. Wanshu"]);
    expect(new Set(KATA_ENTRIES).size).toBe(102);
  });
});
