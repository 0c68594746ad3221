import { describe, expect, it } from "vitest";
import type { Penalty } from "../../api";
import { decidedLine, PENALTY_LEVELS, penaltyLit, penaltySent } from "./rules";
import { clockReading } from "./usePointStamp";

const STATES: (Penalty | null)[] = [null, ...PENALTY_LEVELS];

describe("the penalty ladder", () => {
  // Every press from every state: only "c1" on "c1" clears; every other press sends its own level,
  // lower ones and the current one included.
  const rows = STATES.flatMap((current) => PENALTY_LEVELS.map((pressed) => ({ current, pressed, sent: current === "c1" && pressed === "c1" ? null : pressed })));
  it.each(rows)("$pressed pressed on $current sends $sent", ({ current, pressed, sent }) => {
    expect(penaltySent(current, pressed)).toBe(sent);
  });

  it.each([
    { penalty: null, lit: "" },
    { penalty: "c1", lit: "c1" },
    { penalty: "c3", lit: "c1 c2 c3" },
    { penalty: "hc", lit: "c1 c2 c3 hc" },
    { penalty: "h", lit: "c1 c2 c3 hc h" },
  ] as const)("with $penalty the lit buttons are '$lit'", ({ penalty, lit }) => {
    expect(PENALTY_LEVELS.filter((level) => penaltyLit(penalty, level)).join(" ")).toBe(lit);
  });
});

describe("the decided view", () => {
  it.each([
    ["winner", "WINNER"],
    ["hantai", "WINNER"],
    ["loser", ""],
    ["shikkaku", ""],
    ["kikken", ""],
    ["hansoku", ""],
  ])("status %s shows '%s'", (status, line) => {
    expect(decidedLine(status)).toBe(line);
  });
});

describe("the clock reading a point is stamped with", () => {
  it.each([
    { left: null, remaining: 120_000, stamp: 120_000 },
    { left: 83_400, remaining: 0, stamp: 83_400 },
    { left: 0, remaining: 0, stamp: 0 },
    { left: -500, remaining: 0, stamp: 0 },
  ])("a run with $left left, standing $remaining, gives $stamp", ({ left, remaining, stamp }) => {
    expect(clockReading(left, remaining)).toBe(stamp);
  });
});
