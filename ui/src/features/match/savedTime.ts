// The time left on a match's timer, kept in the web storage per match so it outlives the window
// and the program: "time-<kind>-<match id>", the milliseconds as decimal text.

export type TimerKind = "kumite" | "kumite-group" | "kata";

export interface KeyValueStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): unknown;
  removeItem(key: string): unknown;
}

export const savedTimeKey = (kind: TimerKind, id: string) => `time-${kind}-${id}`;

export interface SavedTimes {
  /** The saved milliseconds, or null when nothing usable is saved (a damaged value counts as none). */
  read(kind: TimerKind, id: string): number | null;
  /** Resolves once the native side holds the value. */
  write(kind: TimerKind, id: string, ms: number): Promise<void>;
  remove(kind: TimerKind, id: string): Promise<void>;
}

/**
 * The saved times over a storage whose writes travel one by one. Each write waits for the one
 * before it: a tick's write overtaken by a later reset would bring a removed time back. Writes that
 * wait are folded, so a slow storage gets the newest value of each key and never a backlog of ticks.
 */
export function createSavedTimes(storage: KeyValueStorage): SavedTimes {
  const pending = new Map<string, string | null>();
  const waiting: (() => void)[] = [];
  let flushing = false;

  const flush = async () => {
    flushing = true;
    while (pending.size > 0) {
      const [key, value] = pending.entries().next().value as [string, string | null];
      pending.delete(key);
      try {
        await (value === null ? storage.removeItem(key) : storage.setItem(key, value));
      } catch (error) {
        console.error(`saving the match time ${key}`, error);
      }
    }
    flushing = false;
    for (const done of waiting.splice(0)) done();
  };

  const put = (key: string, value: string | null) => {
    pending.set(key, value);
    const settled = new Promise<void>((resolve) => waiting.push(resolve));
    if (!flushing) void flush();
    return settled;
  };

  return {
    read(kind, id) {
      const key = savedTimeKey(kind, id);
      const text = pending.has(key) ? pending.get(key)! : storage.getItem(key);
      if (text === null || text === undefined || !/^\d+$/.test(text)) return null;
      return Number(text);
    },
    write: (kind, id, ms) => put(savedTimeKey(kind, id), String(Math.max(0, Math.round(ms)))),
    remove: (kind, id) => put(savedTimeKey(kind, id), null),
  };
}

/** Where a loaded match stands its timer: a team match always at the preset, others at their saved time. */
export function standingTime(kind: TimerKind, saved: number | null, startTime: number): number {
  if (kind === "kumite-group") return startTime;
  return saved ?? startTime;
}
