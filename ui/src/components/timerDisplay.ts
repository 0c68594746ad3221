// The countdown display's rules as plain functions: what it shows, in which colour, and when a
// running countdown plays its two signals.

import type { SignalSound } from "../features/scoreboard/sound";

const twoPlaces = (n: number) => String(n).padStart(2, "0");

/** Whole minutes and whole seconds, each with a leading zero: 75500 gives "01:15". */
export function formatMinutesSeconds(ms: number): string {
  const minutes = Math.floor(ms / 60_000);
  const seconds = Math.floor((ms - minutes * 60_000) / 1000);
  return `${twoPlaces(minutes)}:${twoPlaces(seconds)}`;
}

/** The tenth of a second shown raised after the seconds, cut and never rounded up. */
export function tenthsOf(ms: number): number {
  const minutes = Math.floor(ms / 60_000);
  const seconds = Math.floor((ms - minutes * 60_000) / 1000);
  // Whole milliseconds: the fraction of a second as a float would turn 23.4 s into 3 tenths.
  return Math.floor((ms - minutes * 60_000 - seconds * 1000) / 100);
}

export type TimerColour = "primary" | "red" | "default";

/** Red in the last 15 seconds (over the running yellow); at exactly 0 the figures blink. */
export function timerLook(shownMs: number, running: boolean): { colour: TimerColour; blink: boolean } {
  if (shownMs > 0 && shownMs < 15_000) return { colour: "red", blink: false };
  return { colour: running ? "primary" : "default", blink: shownMs === 0 };
}

export interface SoundMarks {
  fifteen: boolean;
  over: boolean;
}

/** One tick of a running countdown, n milliseconds before its end. */
export function countdownTick(n: number, marks: SoundMarks, sound: boolean) {
  const playFifteen = sound && !marks.fifteen && n >= 15_000 && n <= 15_500;
  const playOver = sound && !marks.over && n <= 400;
  const play: SignalSound[] = [];
  if (playFifteen) play.push("15-sec.wav");
  if (playOver) play.push("time-over.wav");
  return {
    shown: Math.max(n, 0),
    ended: n <= 0,
    marks: { fifteen: marks.fifteen || playFifteen, over: marks.over || playOver },
    play,
  };
}
