import { describe, expect, it } from "vitest";
import {
  announcementChange,
  countdownText,
  juryMarks,
  penaltyRose,
  scoreBlinks,
  visiblePenalties,
  voteBoard,
  winnerLabel,
  winnerSide,
  type AnnouncedSide,
  type AnnouncementChange,
  type BlinkInput,
} from "./rules";

describe("the score box blinks", () => {
  const rows: [string, BlinkInput, boolean][] = [
    ["a lead of 8", { own: 9, other: 1, timeEnded: false }, true],
    ["a lead of 7 while the time runs", { own: 8, other: 1, timeEnded: false }, false],
    ["a lead of 8 from 0", { own: 8, other: 0, timeEnded: false }, true],
    ["the trailing side, never", { own: 1, other: 9, timeEnded: true }, false],
    ["time over with a lead of 1", { own: 3, other: 2, timeEnded: true }, true],
    ["time over, a tie, holding sensu", { own: 2, other: 2, timeEnded: true, sensu: true }, true],
    ["time over, a tie, without sensu", { own: 2, other: 2, timeEnded: true, sensu: false }, false],
    ["a tie with sensu while the time runs", { own: 2, other: 2, timeEnded: false, sensu: true }, false],
    ["time over, 0 to 0, no sensu", { own: 0, other: 0, timeEnded: true }, false],
  ];
  it.each(rows)("%s", (_, input, expected) => {
    expect(scoreBlinks(input)).toBe(expected);
  });
});

describe("penalty chips", () => {
  it.each([
    [null, []],
    ["c1", ["c1"]],
    ["hc", ["c1", "c2", "c3", "hc"]],
    ["h", ["c1", "c2", "c3", "hc", "h"]],
    ["x9", []],
  ])("%s shows %j", (penalty, chips) => {
    expect(visiblePenalties(penalty)).toEqual(chips);
  });

  it.each([
    [null, "c1", true],
    ["c2", "c3", true],
    ["c3", "c2", false],
    ["hc", null, false],
    ["c1", "c1", false],
  ])("%s to %s is a rise: %s", (before, after, rose) => {
    expect(penaltyRose(before, after)).toBe(rose);
  });
});

describe("the announcement chosen from a change", () => {
  const quiet: AnnouncedSide = { score: 0, sensu: false, penalty: null, vr: false };
  const at = (side: Partial<AnnouncedSide>): AnnouncedSide => ({ ...quiet, ...side });
  const text = (side: "aka" | "ao", value: string): AnnouncementChange => ({ show: { kind: "text", side, text: value } });
  const rows: [string, Partial<AnnouncedSide>, Partial<AnnouncedSide>, AnnouncementChange][] = [
    ["a rise of 1 is yuko", {}, { score: 1 }, text("ao", "YUKO")],
    ["a rise of 2 is wazaari", { score: 3 }, { score: 5 }, text("ao", "WAZAARI")],
    ["a rise of 3 is ippon", {}, { score: 3 }, text("ao", "IPPON")],
    ["a larger rise is yuko", {}, { score: 5 }, text("ao", "YUKO")],
    ["a fall announces nothing", { score: 4 }, { score: 2 }, null],
    ["a penalty shows its level in capitals", {}, { penalty: "hc" }, text("ao", "HC")],
    ["a cleared penalty announces nothing", { penalty: "c2" }, { penalty: null }, null],
    ["sensu taken shows the score box with the mark", { score: 1 }, { score: 1, sensu: true }, { show: { kind: "sensu", side: "ao", score: 1, sensu: true } }],
    ["sensu lost shows the box without it", { score: 1, sensu: true }, { score: 1 }, { show: { kind: "sensu", side: "ao", score: 1, sensu: false } }],
    ["the first point with sensu: the score's name wins", {}, { score: 1, sensu: true }, text("ao", "YUKO")],
    ["a review asked for shows VR", {}, { vr: true }, { show: { kind: "vr", side: "ao" } }],
    ["a review ended hides", { vr: true }, {}, { hide: true }],
    ["nothing changed", { score: 2 }, { score: 2 }, null],
  ];
  it.each(rows)("%s", (_, before, after, expected) => {
    expect(announcementChange({ aka: quiet, ao: at(before) }, { aka: quiet, ao: at(after) })).toEqual(expected);
  });

  it("names the side that changed", () => {
    expect(announcementChange({ aka: quiet, ao: quiet }, { aka: at({ score: 2 }), ao: quiet })).toEqual(text("aka", "WAZAARI"));
  });
});

describe("kata strike marking", () => {
  const rows: [string, (number | null)[], number, string][] = [
    // s: struck, c: counted, p: plain; one letter per jury
    ["five juries, distinct values", [80, 75, 70, 85, 78], 5, "ccssc"],
    ["two equal highest: the lower jury number is struck", [80, 85, 85, 70, 75], 5, "cscsc"],
    ["two equal lowest: the higher jury number is struck", [70, 85, 70, 75, 80], 5, "csscc"],
    ["all equal: the first and the last are struck", [80, 80, 80, 80, 80], 5, "scccs"],
    ["seven juries with six scores: nothing marked", [80, 75, 70, 85, 78, 77, null], 7, "ppppppp"],
    ["only the first juryCount entries count", [80, 75, 70, 85, 78, null, null], 5, "ccssc"],
  ];
  it.each(rows)("%s", (_, values, juryCount, expected) => {
    const letters = juryMarks(values, juryCount)
      .map((mark) => mark[0])
      .join("");
    expect(letters).toBe(expected);
  });
});

describe("the vote board", () => {
  it.each([
    ["every jury decided, aka ahead", [80, 80, 70], [70, 75, 75], ["aka", "aka", "ao"], "aka"],
    ["every jury decided, ao ahead", [70, 70, 80], [75, 75, 70], ["ao", "ao", "aka"], "ao"],
    ["an equal pair has not decided", [80, 70, 70], [70, 70, 75], ["aka", null, "ao"], null],
    ["a missing score has not decided", [80, null, 70], [70, 75, 75], ["aka", null, "ao"], null],
  ] as const)("%s", (_, aka, ao, votes, winner) => {
    expect(voteBoard(aka, ao, 3)).toEqual({ votes, winner });
  });
});

describe("the winner", () => {
  it.each([
    ["aka", "winner", "loser", true, "aka"],
    ["ao", "loser", "winner", false, "ao"],
    ["ao by hantai in kumite", "loser", "hantai", true, "ao"],
    ["hantai is no win outside kumite", "loser", "hantai", false, "aka"],
    ["one status missing: no winner", "winner", null, true, null],
  ] as const)("%s", (_, aka, ao, kumite, expected) => {
    expect(winnerSide(aka, ao, kumite)).toBe(expected);
  });

  it("is written in capitals with WINS", () => {
    expect([winnerLabel("aka"), winnerLabel("ao")]).toEqual(["AKA WINS", "AO WINS"]);
  });
});

describe("timer texts", () => {
  it.each([
    [60_000, "clock", "01:00"],
    [-500, "clock", "00:00"],
    [59_999, "clock", "00:59"],
    [754_000, "clock", "12:34"],
    [29_500, "seconds", "29"],
    [0, "seconds", "0"],
  ] as const)("the countdown of %i ms as %s is %s", (ms, form, text) => {
    expect(countdownText(ms, form)).toBe(text);
  });
});
