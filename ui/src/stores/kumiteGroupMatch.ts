import { createSyncedStore } from "./syncedStore";
import { deepMergeReplacing, type Path } from "./merge";
import type { Penalty, Side } from "../api";

export interface TeamMember {
  /** The member's own row, which the bout records name. */
  id: number | string;
  /** The athlete, whose photo the scoreboard shows. */
  athlete_id: number;
  name: string;
  school: string;
}

export interface TeamSide {
  bracketId: string;
  /** Bouts won. */
  score: number;
  participant: { contingentId: number; id: number | string; name: string; members: TeamMember[] };
  status: string | null;
  allowVr: boolean;
}

export interface BoutSide {
  sideId: string;
  score: number;
  scores: unknown[];
  /** `id` is the member's row (the database's and the service's name for it); `athlete_id` names the photo. */
  participant: { id: number | string; athlete_id: number; name: string; contingent: string; school: string };
  vr: boolean;
  sensu: boolean;
  knockout: boolean;
  status: string | null;
  penalty: Penalty | null;
}

export interface Bout {
  id: string;
  match_num: number;
  aka: BoutSide;
  ao: BoutSide;
}

export interface KumiteGroupMatchData {
  bracketId: string;
  active_match: number | null;
  allowVr?: boolean;
  aka: TeamSide;
  ao: TeamSide;
  matches: Bout[];
}

const team = (id: number | string): TeamSide => ({
  bracketId: "",
  score: 0,
  participant: { contingentId: 0, id, name: "", members: [] },
  status: null,
  allowVr: true,
});

const SCORES: readonly Path[] = [["scores"]];
const BOUT_SCORES: readonly Path[] = [["aka", "scores"], ["ao", "scores"]];
const REPLACED_ON_LOAD: readonly Path[] = [["matches"], ["aka", "participant", "members"], ["ao", "participant", "members"]];

/** The state with one bout changed, on a deep copy so no earlier state shares the bouts. */
function withBout(state: KumiteGroupMatchData, index: number, change: (bout: Bout) => Bout): Partial<KumiteGroupMatchData> {
  const matches = structuredClone(state.matches);
  const bout = matches[index];
  if (bout === undefined) return {};
  matches[index] = change(bout);
  return { matches };
}

export const kumiteGroupMatch = createSyncedStore(
  "kumiteGroupMatch",
  { bracketId: "", active_match: null, aka: team(""), ao: team(0), matches: [] } as KumiteGroupMatchData,
  (set, get) => ({
    setMatchValue: (which: Side, index: number, updater: (side: BoutSide) => Partial<BoutSide>) =>
      set((state) =>
        withBout(state, index, (bout) => ({ ...bout, [which]: deepMergeReplacing(bout[which], updater(bout[which]), SCORES) })),
      ),
    resetMatchValue: (index: number, updater: (bout: Bout) => Partial<Bout>) =>
      set((state) => withBout(state, index, (bout) => deepMergeReplacing(bout, updater(bout), BOUT_SCORES))),
    setActiveMatch: (index: number | null) => set({ active_match: index }),
    addMatch: (bout: Bout) => set((state) => ({ matches: [...structuredClone(state.matches), bout] })),
    deleteMatch: (index: number) => set((state) => ({ matches: structuredClone(state.matches).filter((_, i) => i !== index) })),
    setValue: (which: Side, updater: (side: TeamSide) => Partial<TeamSide>) =>
      set((state) => ({ [which]: deepMergeReplacing(state[which], updater(state[which]), []) }) as Partial<KumiteGroupMatchData>),
    setValueAll: (updater: (state: KumiteGroupMatchData) => Partial<KumiteGroupMatchData>) =>
      set((state) => deepMergeReplacing(state, updater(state), REPLACED_ON_LOAD)),
    getBracketId: (which: Side) => get()[which].bracketId,
  }),
);
export const useKumiteGroupMatch = kumiteGroupMatch.use;
