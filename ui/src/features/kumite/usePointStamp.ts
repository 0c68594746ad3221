import { useCallback } from "react";
import { matchRun, timerPanel } from "../../stores";

/**
 * The match clock's reading in milliseconds: what is left of the run this window counts (never
 * below 0), else the standing time.
 */
export function clockReading(runLeft: number | null, remainingTime: number): number {
  if (runLeft === null) return Math.max(0, remainingTime || 0);
  return Math.max(0, runLeft);
}

/**
 * The stamp a point carries: the time left on the match clock when the button was pressed. Read at
 * the press from the window's count of the run rather than from a 100 ms tick, so the stamp is
 * never a tick late, and counted on the clock that never steps, so a step of the wall clock does
 * not stamp it 0 or an hour.
 */
export function usePointStamp(): () => number {
  return useCallback(() => clockReading(matchRun.left(), timerPanel.use.getState().remainingTime), []);
}
