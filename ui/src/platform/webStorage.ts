import { bridgeCall } from "./bridge";
import { onEventsMissed, onNativeEvent } from "./events";

// The pages' local storage, kept by the native side so that it outlives a restart (the page's
// origin changes with the bridge's port at every start) and is shared by all windows. It is read
// whole at the page's start; reads are then synchronous, writes go through the bridge.

const entries = new Map<string, string>();

export async function loadWebStorage(): Promise<void> {
  const all = await bridgeCall<Record<string, string>>("/__bridge/web-storage/load", {});
  entries.clear();
  for (const [key, value] of Object.entries(all ?? {})) entries.set(key, value);
}

/** Keeps this page's copy equal to what other windows write. */
export function followWebStorage(): () => void {
  const stopChanges = onNativeEvent<{ key: string; value: string | null }>("web-storage://change", ({ payload }) => {
    if (payload.value === null) entries.delete(payload.key);
    else entries.set(payload.key, payload.value);
  });
  // Changes were missed: the whole storage is read again.
  const stopMissed = onEventsMissed(() => {
    loadWebStorage().catch((error) => console.error("reloading the web storage", error));
  });
  return () => {
    stopChanges();
    stopMissed();
  };
}

export const webStorage = {
  getItem(key: string): string | null {
    return entries.get(key) ?? null;
  },
  /** Changes this page's copy at once; the returned promise tells when the native side has it. */
  setItem(key: string, value: string): Promise<null> {
    entries.set(key, value);
    return bridgeCall<null>("/__bridge/web-storage/set", { key, value });
  },
  removeItem(key: string): Promise<null> {
    entries.delete(key);
    return bridgeCall<null>("/__bridge/web-storage/remove", { key });
  },
};
