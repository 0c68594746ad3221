import { describe, expect, it } from "vitest";
import { PLAUSIBLE_MARGIN_MS, RunClock, STEP_MS } from "./runClock";

/** A wall clock that can step and a monotonic clock that only runs, as a machine has them. */
function machine(wallAtStart = Date.parse("2026-10-25T00:59:00Z")) {
  let mono = 5_000;
  let offset = wallAtStart - mono;
  return {
    clocks: { wall: () => mono + offset, mono: () => mono },
    pass: (ms: number) => void (mono += ms),
    step: (ms: number) => void (offset += ms),
    wall: () => mono + offset,
  };
}

const MATCH = 180_000;

describe("a run counted on the clock that never steps", () => {
  it.each([
    { step: 10 * 60_000, label: "+10 min" },
    { step: 3_600_000, label: "+1 h" },
    { step: -3_600_000, label: "-1 h" },
    { step: 14_000, label: "+14 s" },
  ])("a wall clock step of $label changes nothing of the time left, and is written again on the new clock", ({ step }) => {
    const m = machine();
    const run = new RunClock(m.clocks);
    run.learn(m.wall() + MATCH, MATCH);
    m.pass(3_100);
    m.step(step);
    expect(run.left()).toBe(176_900);
    const before = run.run;
    // The new end is the old one moved by the step: the same instant of the hall on the new clock.
    const end = run.restamp();
    expect(end).toBe(m.wall() + 176_900);
    expect(run.restamp()).toBeNull();
    // Heard back from the store (this window's write or another window's), it is the same run.
    run.learn(end, MATCH);
    m.pass(3_000);
    expect(run.left()).toBe(173_900);
    expect(run.run).toBe(before);
  });

  it("an end learned after a step is anchored on the wall clock as it reads then, and kept however it steps later", () => {
    const m = machine();
    const run = new RunClock(m.clocks);
    m.step(-3_600_000);
    run.learn(m.wall() + 60_000, 60_000);
    m.step(3_600_000);
    m.pass(1_000);
    // The same end heard again (another store field changed) keeps its anchor.
    run.learn(m.wall() - 3_600_000 + 59_000, 60_000);
    expect(run.left()).toBe(59_000);
  });

  it("a restamp comes only from a step larger than the threshold, and only while a run is counted", () => {
    const m = machine();
    const run = new RunClock(m.clocks);
    expect(run.restamp()).toBeNull();
    run.learn(m.wall() + MATCH, MATCH);
    m.step(STEP_MS);
    expect(run.restamp()).toBeNull();
    m.step(1);
    expect(run.restamp()).not.toBeNull();
    run.learn(null, MATCH);
    m.step(60_000);
    expect(run.restamp()).toBeNull();
    expect(run.left()).toBeNull();
  });

  it("a pause and a start are a new run; a start learned with its end passed was not heard running", () => {
    const m = machine();
    const run = new RunClock(m.clocks);
    run.learn(m.wall() + MATCH, MATCH);
    const first = run.run;
    expect(run.heard).toBe(true);
    // The monotonic clock has fractions; the time left is stored and saved in whole milliseconds.
    m.pass(0.6);
    expect(run.left()).toBe(MATCH - 1);
    run.learn(null, MATCH);
    run.learn(m.wall() + MATCH, MATCH);
    expect(run.run).toBe(first + 1);
    run.learn(m.wall() - 500, MATCH);
    expect(run.run).toBe(first + 2);
    expect(run.left()).toBe(0);
    expect(run.heard).toBe(false);
  });

  it.each([
    { ahead: MATCH + PLAUSIBLE_MARGIN_MS, counted: true },
    { ahead: MATCH + PLAUSIBLE_MARGIN_MS + 1, counted: false },
    // A phantom run: a desk that stopped with its timer running and came back an hour early.
    { ahead: 3_600_000 + 168_000, counted: false },
  ])("an end $ahead ms ahead of a 3 min timer is counted: $counted", ({ ahead, counted }) => {
    const m = machine();
    const run = new RunClock(m.clocks);
    run.learn(m.wall() + ahead, MATCH);
    expect(run.running).toBe(counted);
    expect(run.left()).toBe(counted ? ahead : null);
    expect(run.heard).toBe(counted);
    m.step(-60_000);
    if (!counted) expect(run.restamp()).toBeNull();
  });
});
