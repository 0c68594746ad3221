import { useCallback } from "react";
import { instantMs, timerPanel } from "../../stores";

/** The match clock's reading in milliseconds: what is left while it runs (never below 0), else the standing time. */
export function clockReading(end: Date | string | null, remainingTime: number, now: number): number {
  if (end === null) return Math.max(0, remainingTime || 0);
  return Math.max(0, instantMs(end) - now);
}

/**
 * The stamp a point carries: the time left on the match clock when the button was pressed. Read at
 * the press from the timer store rather than from a 100 ms tick, so the stamp is never a tick late.
 */
export function usePointStamp(): () => number {
  return useCallback(() => {
    const { end, remainingTime } = timerPanel.use.getState();
    return clockReading(end, remainingTime, Date.now());
  }, []);
}
