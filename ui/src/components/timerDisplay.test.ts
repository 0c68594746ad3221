import { describe, expect, it } from "vitest";
import { countdownTick, formatMinutesSeconds, tenthsOf, timerLook } from "./timerDisplay";

describe("the countdown display", () => {
  it.each([
    [0, "00:00", 0],
    [75_500, "01:15", 5],
    [83_400, "01:23", 4],
    [14_999, "00:14", 9],
    [180_000, "03:00", 0],
    [599_900, "09:59", 9],
    [3_600_000, "60:00", 0],
    [179_950, "02:59", 9],
    [61_049, "01:01", 0],
    [99, "00:00", 0],
  ])("%i ms reads %s and %i tenths", (ms, text, tenths) => {
    expect(formatMinutesSeconds(ms)).toBe(text);
    expect(tenthsOf(ms)).toBe(tenths);
  });

  it.each([
    [180_000, true, "primary", false],
    [180_000, false, "default", false],
    [15_000, true, "primary", false],
    [14_900, true, "red", false],
    [14_900, false, "red", false],
    [1, true, "red", false],
    [0, false, "default", true],
    [0, true, "primary", true],
  ] as const)("%i ms, running %s: %s, blinking %s", (ms, running, colour, blink) => {
    expect(timerLook(ms, running)).toEqual({ colour, blink });
  });
});

describe("a running countdown's signals", () => {
  /** Runs the ticks of one run and lists what was played. */
  const run = (ticks: number[], sound = true) => {
    let marks = { fifteen: false, over: false };
    const played: string[] = [];
    for (const n of ticks) {
      const step = countdownTick(n, marks, sound);
      marks = step.marks;
      played.push(...step.play);
    }
    return played;
  };

  it.each([
    ["the 15-second signal once, however many ticks fall in its window", [15_600, 15_500, 15_200, 15_000, 14_900], ["15-sec.wav"]],
    ["nothing for a run started below the window", [14_000, 13_900], []],
    ["the end signal once, from 0.4 s left", [500, 400, 300, 0, -50], ["time-over.wav"]],
    ["both in a whole run", [15_300, 10_000, 300, 0], ["15-sec.wav", "time-over.wav"]],
    ["a tick that skips the 15-second window plays none of it", [15_600, 14_900, 500], []],
    ["the windows' edges count", [15_500, 400], ["15-sec.wav", "time-over.wav"]],
  ])("%s", (_, ticks, played) => {
    expect(run(ticks)).toEqual(played);
  });

  it("plays nothing with the sound off, and a new run plays again", () => {
    expect(run([15_200, 300], false)).toEqual([]);
    expect([...run([15_200]), ...run([15_400])]).toEqual(["15-sec.wav", "15-sec.wav"]);
  });

  it("shows no time below zero and ends at zero", () => {
    expect(countdownTick(-120, { fifteen: true, over: true }, false)).toMatchObject({ shown: 0, ended: true });
    expect(countdownTick(1, { fifteen: true, over: true }, false)).toMatchObject({ shown: 1, ended: false });
  });
});
