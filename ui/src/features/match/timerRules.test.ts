import { describe, expect, it } from "vitest";
import { adjustedTime, presetChoice, TIMER_PRESETS } from "./timerRules";

describe("the match timer's controls", () => {
  it.each([
    [180_000, -100, false, 179_900],
    [180_000, 1000, false, 181_000],
    [500, -1000, false, 0],
    [50, -100, false, 0],
    [0, -100, false, 0],
    [0, 100, false, 100],
    [120_000, 1000, true, 120_000],
    [120_000, -1000, true, 120_000],
  ])("%i ms adjusted by %i (running %s) leaves %i", (remaining, delta, running, left) => {
    expect(adjustedTime(remaining, delta, running)).toBe(left);
  });

  it.each([
    [180_000, 60_000, false, 60_000],
    [180_000, 60_000, true, 180_000],
  ])("start %i, preset %i chosen while running %s: %i", (start, chosen, running, result) => {
    expect(presetChoice(start, chosen, running)).toBe(result);
  });

  it("offers the fixed presets, longest first, each label its own length", () => {
    expect(TIMER_PRESETS.map((p) => p.label)).toEqual(["05:00", "04:30", "04:00", "03:30", "03:00", "02:30", "02:00", "01:30", "01:00", "00:30", "00:01"]);
    for (const preset of TIMER_PRESETS) {
      const [m, s] = preset.label.split(":").map(Number);
      expect(preset.ms).toBe((m! * 60 + s!) * 1000);
    }
  });
});
