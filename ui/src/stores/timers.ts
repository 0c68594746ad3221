import { createSyncedStore } from "./syncedStore";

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
