import { create, type StoreApi, type UseBoundStore } from "zustand";
import { loadStore, onEventsMissed, onStoreChange, patchStore, type StoreState } from "../platform";

// One factory for the stores that every window keeps a copy of. The native state store holds the
// truth for the run: a window loads it once, sends its whole data state after every local change,
// and applies the changes of other windows without sending them back.

/** What the actions see: the data fields only, which keeps the actions' own type inferable. */
export type DataSetter<D> = (value: Partial<D> | ((state: D) => Partial<D>)) => void;
export type DataGetter<D> = () => D;

export interface SyncedStore<S> {
  /** The hook, with getState, setState and subscribe. */
  use: UseBoundStore<StoreApi<S>>;
  name: string;
  /** Loads, then follows the native copy; a second call does nothing. Never rejects. */
  start(): Promise<void>;
}

const nextTurn = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/** The data fields of a state: what crosses windows and reaches the disk. */
export function dataOf(state: object): StoreState {
  const data: StoreState = {};
  for (const [key, value] of Object.entries(state)) if (typeof value !== "function") data[key] = value;
  return data;
}

/** Fields received from outside, without any that would overwrite an action. */
function receivedFields(state: object, received: StoreState): StoreState {
  const fields: StoreState = {};
  for (const [key, value] of Object.entries(received ?? {})) {
    if (key === "__proto__" || typeof (state as StoreState)[key] === "function") continue;
    fields[key] = value;
  }
  return fields;
}

export function createSyncedStore<D extends object, A extends object>(
  name: string,
  defaults: D,
  actions: (set: DataSetter<D>, get: DataGetter<D>) => A,
): SyncedStore<D & A> {
  const use = create<D & A>()((set, get) => ({
    ...defaults,
    ...actions(
      (value) => set(typeof value === "function" ? (state) => value(state) as Partial<D & A> : (value as Partial<D & A>)),
      get,
    ),
  }));
  let started = false;
  let stopLocal: (() => void) | null = null;
  let patches = Promise.resolve();
  let pendingRemote: StoreState | null = null;
  let following = false;

  // Patches are sent in the order of the changes: two in flight at once could reach the native
  // side the other way round and leave the older state standing in every window.
  const sendWhole = (state: D & A) => {
    const data = dataOf(state);
    patches = patches
      .then(() => patchStore(name, data))
      .then(
        () => undefined,
        (error: unknown) => console.error(`store ${name}: patch failed`, error),
      );
  };

  const followLocal = () => {
    stopLocal = use.subscribe(sendWhole);
  };

  const applyRemote = () => {
    const state = pendingRemote;
    pendingRemote = null;
    if (state === null) return;
    stopLocal?.();
    use.setState(receivedFields(use.getState(), state) as Partial<D & A>);
    followLocal();
  };

  // Several changes arriving before the window can apply them: only the newest counts.
  let remoteCount = 0;
  const queueRemote = (state: StoreState) => {
    remoteCount += 1;
    const scheduled = pendingRemote !== null;
    pendingRemote = state;
    if (following && !scheduled) setTimeout(applyRemote, 0);
  };

  // Changes of other windows were missed: the native copy is loaded again and applied as theirs.
  // A change that arrives while the load runs carries the whole state too and is at least as new.
  const reload = async () => {
    const seen = remoteCount;
    try {
      const loaded = await loadStore(name);
      if (remoteCount === seen) queueRemote(loaded);
    } catch (error) {
      console.error(`store ${name}: reload failed`, error);
    }
  };

  const start = async () => {
    if (started) return;
    started = true;
    // Listening before the load: a change made while the load is under way is newer than what
    // it answers, and is applied right after it.
    const stopRemote = onStoreChange(name, queueRemote);
    try {
      const loaded = await loadStore(name);
      use.setState(receivedFields(use.getState(), loaded) as Partial<D & A>);
      await nextTurn();
      followLocal();
      following = true;
      if (pendingRemote !== null) setTimeout(applyRemote, 0);
      onEventsMissed(() => void reload());
    } catch (error) {
      // The store keeps working in this window only; nothing of it is sent.
      stopRemote();
      console.error(`store ${name}: start failed`, error);
    }
  };

  return { use, name, start };
}
