import { createSyncedStore } from "./syncedStore";
import { deepMerge, deepMergeReplacing, type Path } from "./merge";
import type { Side } from "../api/rules";

export interface KataJuryScore {
  id: string | null;
  locked: boolean;
  /** Tenths of a point as a whole number (7.5 is 75). */
  value: number | null;
}

export interface KataMember {
  id: number | string;
  name: string;
  performs?: boolean;
  school?: string;
  contingent?: string;
}

export interface KataParticipant {
  id?: number | string;
  name: string;
  contingent: string;
  school: string;
  /** The team's contingent, whose logo the scoreboard shows; null for a side without a team. */
  contingent_id?: number | null;
  members?: KataMember[];
}

export interface KataSide {
  bracketId: string;
  /** The total the side shows, set as soon as it is worked out; the stream overlays read it. */
  totalScore: number | null;
  /**
   * The total the database holds, set once the command has stored it (a failed store puts it back
   * online). Both are keys of the "kataMatch" store as the overlays and a loaded side know them,
   * differing by case alone; the names stay as that store has them.
   */
  total_score?: number | null;
  scores: KataJuryScore[];
  participant: KataParticipant;
  status: string | null;
  kata: string | null;
}

export interface KataNextEntry {
  id: number | string;
  name: string;
  contingent: string;
  school: string;
  members: KataMember[];
}

export type KataScoringMode = "number" | "vote" | "flag";

export interface KataMatchData {
  /** The loaded match node: the jury panels name it, and a panel of another match takes no score. */
  matchId: string;
  eventTitle: string;
  showBoth: boolean;
  showScore: boolean;
  active: Side;
  type: "single" | "team";
  scoringMode: KataScoringMode;
  flags: number;
  juryCount: number;
  aka: KataSide;
  ao: KataSide;
  nextMatches: { aka: KataNextEntry; ao: KataNextEntry }[];
}

export const JURY_SEATS = 7;

const emptySide = (): KataSide => ({
  bracketId: "",
  totalScore: null,
  scores: Array.from({ length: JURY_SEATS }, () => ({ id: null, locked: false, value: null })),
  participant: { name: "", contingent: "", school: "" },
  status: null,
  kata: null,
});

// Lists whose length is their meaning: a new one replaces the old one whole.
const REPLACED_ON_LOAD: readonly Path[] = [
  ["aka", "scores"],
  ["ao", "scores"],
  ["aka", "participant", "members"],
  ["ao", "participant", "members"],
  ["nextMatches"],
];

export const kataMatch = createSyncedStore(
  "kataMatch",
  {
    matchId: "",
    eventTitle: "",
    showBoth: false,
    showScore: false,
    active: "aka",
    type: "single",
    scoringMode: "number",
    flags: 7,
    juryCount: 7,
    aka: emptySide(),
    ao: emptySide(),
    nextMatches: [],
  } as KataMatchData,
  (set, get) => ({
    setShowBoth: (showBoth: boolean) => set({ showBoth, showScore: false }),
    setShowScore: (showScore: boolean) => set({ showScore }),
    setActive: (active: Side) => set({ active }),
    setFlags: (flags: number) => set({ flags }),
    setScoringMode: (scoringMode: KataScoringMode) => set({ scoringMode }),
    setType: (type: KataMatchData["type"]) => set({ type }),
    /** The updater gets a structured copy of the side; its answer is deep-merged into it. */
    setValue: (side: Side, updater: (side: KataSide) => Partial<KataSide>) =>
      set((state) => ({ [side]: deepMerge(state[side], updater(structuredClone(state[side]))) }) as Partial<KataMatchData>),
    setAllValue: (updater: (state: KataMatchData) => Partial<KataMatchData>) =>
      set((state) => {
        const value = updater({ ...state });
        const merged = deepMergeReplacing(state, value, REPLACED_ON_LOAD);
        return { ...merged, nextMatches: value.nextMatches ? merged.nextMatches : [] };
      }),
    getBracketId: (side: Side) => get()[side].bracketId,
  }),
);
export const useKataMatch = kataMatch.use;
