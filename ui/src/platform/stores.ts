import { bridgeCall } from "./bridge";
import { onNativeEvent, type UnlistenFn } from "./events";

// The native state stores: one JSON object per named store, kept by the native side for the run
// and on disk between runs, equal across windows.

export type StoreState = Record<string, unknown>;

export function loadStore(store: string): Promise<StoreState> {
  return bridgeCall<StoreState>("/__bridge/store/load", { store });
}

/** Each key of state replaces the same key of the native store. */
export function patchStore(store: string, state: StoreState): Promise<null> {
  return bridgeCall<null>("/__bridge/store/patch", { store, state });
}

export function getStoreKey<T>(store: string, key: string): Promise<T> {
  return bridgeCall<T>("/__bridge/store/get", { store, key });
}

export function setStoreKey(store: string, key: string, value: unknown): Promise<null> {
  return bridgeCall<null>("/__bridge/store/set", { store, key, value });
}

/** A change of the named store made elsewhere (another window, or native code), with its whole state. */
export function onStoreChange(store: string, handler: (state: StoreState) => void): UnlistenFn {
  return onNativeEvent<{ store: string; state: StoreState }>("store://change", ({ payload }) => {
    if (payload.store === store) handler(payload.state);
  });
}
