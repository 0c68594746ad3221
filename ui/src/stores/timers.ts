import { useEffect, useReducer } from "react";
import { createSyncedStore, type SyncedStore } from "./syncedStore";
import { RunClock } from "./runClock";

// The match timer and the walk and rest timers. An instant is a Date while the window made it and
// ISO text once it has travelled (disk, another window); readers take both.

export type Instant = Date | string;

/** An instant as milliseconds since the epoch, whichever form it came in. */
export const instantMs = (instant: Instant): number => (instant instanceof Date ? instant.getTime() : Date.parse(instant));

export interface TimerPanelData {
  show: boolean;
  startTime: number;
  remainingTime: number;
  end: Instant | null;
}

export const timerPanel = createSyncedStore(
  "timerPanel",
  { show: true, startTime: 180_000, remainingTime: 180_000, end: null } as TimerPanelData,
  (set) => ({
    /** Starting: end = now + remaining, remaining 0. Stopping: end null, remaining = what is left. */
    toggle: (end: Instant | null, remainingTime: number) => set({ end, remainingTime }),
    setStartTime: (ms: number) => set({ startTime: ms, remainingTime: ms, end: null }),
    setShow: (show: boolean) => set({ show }),
  }),
);
export const useTimerPanel = timerPanel.use;

export interface CountdownData {
  /** Seconds. */
  startTime: number;
  end: Instant | null;
}

const countdownActions = (set: (value: Partial<CountdownData>) => void) => ({
  toggle: (end: Instant | null) => set({ end }),
  setStartTime: (seconds: number) => set({ startTime: seconds, end: null }),
});

export const walkTimerPanel = createSyncedStore("walkTimerPanel", { startTime: 30, end: null } as CountdownData, countdownActions);
export const useWalkTimer = walkTimerPanel.use;

export const restTimerPanel = createSyncedStore("restTimerPanel", { startTime: 60, end: null } as CountdownData, countdownActions);
export const useRestTimer = restTimerPanel.use;

// Each timer as this window counts it, anchored as soon as the store holds a new end, whichever
// window wrote it: anchored later, at a first reading, a step in between would be counted in.
function followRun<D extends { end: Instant | null }>(store: SyncedStore<D>, lengthMs: (state: D) => number): RunClock {
  const clock = new RunClock();
  const learn = (state: D) => clock.learn(state.end === null ? null : instantMs(state.end), lengthMs(state));
  learn(store.use.getState());
  store.use.subscribe(learn);
  return clock;
}

export const matchRun = followRun(timerPanel, (s) => s.startTime);
export const walkRun = followRun(walkTimerPanel, (s) => s.startTime * 1000);
export const restRun = followRun(restTimerPanel, (s) => s.startTime * 1000);

const RUNS = [
  { clock: matchRun, store: timerPanel },
  { clock: walkRun, store: walkTimerPanel },
  { clock: restRun, store: restTimerPanel },
] as const;

/** How often the operator window compares its wall clock with the monotonic one while a timer runs. */
const STEP_WATCH_MS = 250;

/**
 * Writes every running timer's end again on the wall clock whenever that clock steps, so that the
 * stores keep meaning what the hall sees. Only the operator window does it: it starts and stops the
 * timers, and a write of the whole timer from another window could land after a pause it had not
 * yet heard of and start the timer again. The other windows count on, and take the new end as the
 * same run. Returns the stop.
 */
export function restampAfterClockSteps(): () => void {
  const watch = setInterval(() => {
    for (const { clock, store } of RUNS) {
      const end = clock.restamp();
      if (end !== null) (store.use.setState as (value: { end: Instant }) => void)({ end: new Date(end) });
    }
  }, STEP_WATCH_MS);
  return () => clearInterval(watch);
}

/**
 * Milliseconds left on a run, drawn again every `interval` ms while it runs; null while the timer
 * stands (or its end cannot be believed, see `RunClock`). Worked out at each drawing, so a start or
 * a stop is shown at once, never one tick late.
 */
export function useRunLeft(clock: RunClock, end: Instant | null | undefined, interval: number): number | null {
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  const running = end !== null && end !== undefined && clock.running;
  const run = clock.run;
  useEffect(() => {
    if (!running) return;
    const timer = setInterval(() => {
      redraw();
      if (clock.left() === 0) clearInterval(timer);
    }, interval);
    return () => clearInterval(timer);
  }, [clock, running, run, interval]);
  return running ? clock.left() : null;
}
