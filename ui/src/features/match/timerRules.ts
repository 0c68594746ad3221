// The match timer's controls as plain functions: what the buttons do to the time left.

/** Fixed preset lengths, longest first; the chosen one is the timer's start time. */
export const TIMER_PRESETS: readonly { label: string; ms: number }[] = [
  { label: "05:00", ms: 300_000 },
  { label: "04:30", ms: 270_000 },
  { label: "04:00", ms: 240_000 },
  { label: "03:30", ms: 210_000 },
  { label: "03:00", ms: 180_000 },
  { label: "02:30", ms: 150_000 },
  { label: "02:00", ms: 120_000 },
  { label: "01:30", ms: 90_000 },
  { label: "01:00", ms: 60_000 },
  { label: "00:30", ms: 30_000 },
  { label: "00:01", ms: 1000 },
];

/** The adjustment buttons beside the display: lowering ones on the left, raising ones on the right. */
export const ADJUSTMENTS = {
  lower: [
    { label: "-0.1", ms: -100 },
    { label: "-1", ms: -1000 },
  ],
  raise: [
    { label: "+0.1", ms: 100 },
    { label: "+1", ms: 1000 },
  ],
} as const;

/** The time left after an adjustment; a running timer is not adjusted, and time never goes below 0. */
export function adjustedTime(remainingMs: number, deltaMs: number, running: boolean): number {
  if (running) return remainingMs;
  return Math.max(0, remainingMs + deltaMs);
}

/** The start time after choosing a preset: refused (unchanged) while the timer runs. */
export function presetChoice(currentStartMs: number, chosenMs: number, running: boolean): number {
  return running ? currentStartMs : chosenMs;
}
