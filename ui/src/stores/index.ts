import { panelConfig, panelMeta, panelWindow, showPanel, viewingPanelOrientation } from "./panel";
import { restTimerPanel, timerPanel, walkTimerPanel } from "./timers";
import { kataMatch } from "./kataMatch";
import { kumiteMatch } from "./kumiteMatch";
import { kumiteGroupMatch } from "./kumiteGroupMatch";

export * from "./panel";
export * from "./timers";
export { RunClock } from "./runClock";
export * from "./kataMatch";
export * from "./kumiteMatch";
export * from "./kumiteGroupMatch";
export { useUser } from "./user";

/** The eleven stores, in the order the interface starts them. */
export const SYNCED_STORES = [
  panelConfig,
  showPanel,
  timerPanel,
  panelMeta,
  kumiteMatch,
  kataMatch,
  walkTimerPanel,
  restTimerPanel,
  panelWindow,
  kumiteGroupMatch,
  viewingPanelOrientation,
] as const;

let started: Promise<void> | null = null;

/** Starts all eleven together; resolves once every start has finished. */
export function startStores(): Promise<void> {
  // One start for the page: a later caller waits for the same loads rather than for nothing.
  started ??= Promise.all(SYNCED_STORES.map((store) => store.start())).then(() => undefined);
  return started;
}
