import { createSyncedStore } from "./syncedStore";
import { deepMergeReplacing, type Path } from "./merge";
import type { Penalty, Side } from "../api";

export interface KumiteParticipant {
  id: number | string;
  name: string;
  contingent: string;
  school: string;
}

export interface KumiteSide {
  bracketId: string;
  score: number;
  scores: unknown[];
  participant: KumiteParticipant;
  allowVr: boolean;
  vr: boolean;
  sensu: boolean;
  knockout: boolean;
  status: string | null;
  penalty: Penalty | null;
}

export interface KumiteMatchData {
  eventTitle: string;
  aka: KumiteSide;
  ao: KumiteSide;
  nextMatches: { aka: KumiteParticipant; ao: KumiteParticipant }[];
}

const side = (participantId: number | string): KumiteSide => ({
  bracketId: "",
  score: 0,
  scores: [],
  participant: { id: participantId, name: "", contingent: "", school: "" },
  allowVr: true,
  vr: false,
  sensu: false,
  knockout: false,
  status: null,
  penalty: null,
});

const SCORES: readonly Path[] = [["scores"]];
const REPLACED_ON_LOAD: readonly Path[] = [["aka", "scores"], ["ao", "scores"], ["nextMatches"]];

export const kumiteMatch = createSyncedStore(
  "kumiteMatch",
  { eventTitle: "", aka: side(""), ao: side(0), nextMatches: [] } as KumiteMatchData,
  (set, get) => ({
    /** Deep merge into the side; a given scores list replaces the old one. */
    setValue: (which: Side, updater: (side: KumiteSide) => Partial<KumiteSide>) =>
      set((state) => ({ [which]: deepMergeReplacing(state[which], updater(state[which]), SCORES) }) as Partial<KumiteMatchData>),
    setValueAll: (updater: (state: KumiteMatchData) => Partial<KumiteMatchData>) =>
      set((state) => {
        const value = updater(state);
        const merged = deepMergeReplacing(state, value, REPLACED_ON_LOAD);
        return { ...merged, nextMatches: value.nextMatches ? merged.nextMatches : [] };
      }),
    getBracketId: (which: Side) => get()[which].bracketId,
  }),
);
export const useKumiteMatch = kumiteMatch.use;
