import { useEffect, useMemo } from "react";
import { useQuery } from "@tanstack/react-query";
import { invoke, listen } from "../../platform";
import { queryKeys } from "../../queryKeys";
import type { MatchKind } from "../../routes/searchParams";
import { openMatch } from "../match/openMatch";
import { bracketRounds, type Slot, type TreeNode } from "./bracketRounds";
import { BracketNode } from "./BracketNode";
import { keepTeam, NodeStore, type NodeRecord } from "./nodeStore";
import { PictureGate, PictureGateContext } from "./pictureGate";
import { timingMark } from "./timingMarks";

// How each kind of pool is read, and which window event carries its nodes' changes.
const SOURCES = {
  kata: {
    key: queryKeys.kataTournament,
    read: (id: string) => invoke<{ pool: number; brackets: NodeRecord[] }>("get_kata_tournament", { kataTournamentId: id }),
    event: "kata-status-updated",
    merge: keepTeam("contingent_team_id"),
  },
  kumite: {
    key: queryKeys.kumiteTournament,
    read: (id: string) => invoke<{ pool: number; brackets: NodeRecord[] }>("get_kumite_tournament", { kumiteTournamentId: id }),
    event: "kumite-status-updated",
    merge: undefined,
  },
  kumite_group: {
    key: queryKeys.kumiteGroupTournament,
    read: (id: string) => invoke<{ pool: number; brackets: NodeRecord[] }>("get_kumite_group_tournament", { kumiteTournamentId: id }),
    event: "kumite-group-status-updated",
    merge: keepTeam("team_id"),
  },
} as const;

const openInOperatorWindow = (kind: MatchKind, id: string) =>
  void openMatch(kind, id).catch((error: unknown) => console.error("opening the match failed", error));

export function PoolTree({ poolId, kind }: { poolId: string; kind: MatchKind }) {
  const source = SOURCES[kind];
  const pool = useQuery({ queryKey: source.key(poolId), queryFn: () => source.read(poolId) });

  // Once per arrival of the pool: its layout and the records its nodes follow.
  const drawn = useMemo(() => {
    if (!pool.data) return null;
    const nodes = pool.data.brackets ?? [];
    return { layout: bracketRounds(pool.data.pool, nodes as TreeNode[]), store: new NodeStore(nodes, source.merge), pictures: new PictureGate() };
  }, [pool.data, source]);

  // One listener for the whole tree hands each event's record to the node of that id.
  const store = drawn?.store;
  useEffect(() => {
    if (!store) return;
    let stop: (() => void) | null = null;
    let live = true;
    void listen(source.event, (event) => {
      if (store.update(event.payload)) timingMark("bracket-node-updated");
    })
      .then((unlisten) => (live ? (stop = unlisten) : unlisten()))
      .catch((error: unknown) => console.error(`listening to ${source.event}`, error));
    return () => {
      live = false;
      stop?.();
    };
  }, [store, source]);

  useEffect(() => {
    if (!drawn) return;
    // The frame after the commit is the one that shows the tree; the nodes' pictures are let in at
    // the next frame, so that the first one lays out no picture (each is hidden until it loads).
    let next = 0;
    const frame = requestAnimationFrame(() => {
      timingMark("bracket-painted", poolId);
      next = requestAnimationFrame(() => drawn.pictures.letIn());
    });
    return () => {
      cancelAnimationFrame(frame);
      cancelAnimationFrame(next);
    };
  }, [drawn, poolId]);

  if (!drawn) return null;
  const { layout } = drawn;
  const staircase = layout.ladder && kind !== "kata";
  return (
    <PictureGateContext.Provider value={drawn.pictures}>
      <div data-bracket={poolId} className="pool-tree-area">
        <div className="pool-tree-columns" data-staircase={staircase || undefined}>
          {layout.columns.map((column, index) => (
            <Column key={index} slots={column} staircaseStep={staircase ? index : null} store={drawn.store} kind={kind} />
          ))}
        </div>
      </div>
    </PictureGateContext.Provider>
  );
}

interface ColumnProps {
  slots: Slot[];
  /** The ladder's step, or null for a tree column. */
  staircaseStep: number | null;
  store: NodeStore;
  kind: MatchKind;
}

function Column({ slots, staircaseStep, store, kind }: ColumnProps) {
  const ladder = staircaseStep !== null;
  return (
    <div
      data-column
      data-ladder={ladder || undefined}
      className="pool-tree-column"
      style={ladder ? { marginTop: `${3.75 * staircaseStep}rem` } : undefined}
    >
      {slots.map((id, position) => (
        <div key={id ?? `empty-${position}`} className="pool-tree-slot">
          {id === null ? (
            <div className="pool-tree-empty" />
          ) : (
            <BracketNode store={store} id={id} kind={kind} aka={position % 2 === 0} onOpen={openInOperatorWindow} />
          )}
        </div>
      ))}
    </div>
  );
}
