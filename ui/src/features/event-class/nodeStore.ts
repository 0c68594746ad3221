import { useCallback, useSyncExternalStore } from "react";

// The records of one drawn pool, held by id. Each node component subscribes to its own id, so a
// status event re-renders the one node it names and nothing else of the tree.

export interface NodeRecord {
  id: string;
  [field: string]: unknown;
}

export class NodeStore {
  private readonly records: Map<string, NodeRecord>;
  private readonly listeners = new Map<string, Set<() => void>>();

  constructor(
    records: readonly NodeRecord[],
    /** Carries over what an event's record leaves out but the held one still shows. */
    private readonly merge: (held: NodeRecord, incoming: NodeRecord) => NodeRecord = (_, incoming) => incoming,
  ) {
    this.records = new Map(records.map((record) => [record.id, record]));
  }

  get = (id: string): NodeRecord | undefined => this.records.get(id);

  subscribe(id: string, listener: () => void): () => void {
    let set = this.listeners.get(id);
    if (!set) this.listeners.set(id, (set = new Set()));
    set.add(listener);
    return () => set.delete(listener);
  }

  /** Takes an event's record when it names a node of this pool; other records are not ours. */
  update(incoming: unknown): boolean {
    if (incoming === null || typeof incoming !== "object") return false;
    const record = incoming as NodeRecord;
    const held = this.records.get(record.id);
    if (!held) return false;
    this.records.set(record.id, this.merge(held, record));
    for (const listener of [...(this.listeners.get(record.id) ?? [])]) listener();
    return true;
  }
}

export function useNodeRecord(store: NodeStore, id: string): NodeRecord | undefined {
  // The same subscribe function for as long as the node shows the same id: a new one at every
  // render would make React drop the listener and register it again each time.
  const subscribe = useCallback((listener: () => void) => store.subscribe(id, listener), [store, id]);
  const read = useCallback(() => store.get(id), [store, id]);
  return useSyncExternalStore(subscribe, read);
}

/**
 * Status events of team nodes carry the node without its team. A node that still holds the same
 * team keeps showing it; one whose team changed shows what the event says.
 */
export const keepTeam =
  (teamKey: string) =>
  (held: NodeRecord, incoming: NodeRecord): NodeRecord =>
    incoming.team == null && held.team != null && incoming[teamKey] === held[teamKey] ? { ...incoming, team: held.team } : incoming;
