import { pointsOf, winsBout } from "../../api";
export { PENALTY_LEVELS, penaltyLit } from "../../api";
import type { Penalty, ScoreKind } from "../../api";

// The kumite controls' rules as plain functions and tables, shared by the single match and the
// bouts of a team match.

export interface PointKind {
  kind: ScoreKind;
  label: string;
  points: number;
  removeLabel: string;
}

/** The three kinds of point, in the panel's order. */
export const POINT_KINDS: readonly PointKind[] = (
  [
    ["ippon", "Ippon"],
    ["wazaari", "Waza-ari"],
    ["yuko", "Yuko"],
  ] as const
).map(([kind, label]) => ({ kind, label, points: pointsOf(kind), removeLabel: `-${pointsOf(kind)}` }));

/** A recorded point as the controls read it: a kumite score history or a team bout's score. */
export interface PointRecord {
  id: string;
  score: string;
  time?: number | null;
}

/** The newest record of a kind (the lists are newest first), which its remove button takes back. */
export const newestOfKind = <R extends PointRecord>(records: readonly R[], kind: string): R | undefined =>
  records.find((record) => record.score === kind);

/** The level a ladder press sends: "c1" pressed on "c1" clears; any other press sends its level. */
export const penaltySent = (current: Penalty | null, pressed: Penalty): Penalty | null =>
  pressed === "c1" && current === "c1" ? null : pressed;

export const DECISIONS = [
  { status: "winner", label: "Winner", color: "green" },
  { status: "hantai", label: "Hantai", color: "green" },
  { status: "shikkaku", label: "Shikkaku", color: "red" },
  { status: "kikken", label: "Kikken", color: "red" },
] as const;

export type Decision = (typeof DECISIONS)[number]["status"];

/** What a decided side's card shows: the "WINNER" line for a winning status, else a blank one. */
export const decidedLine = (status: string): string => (winsBout(status) ? "WINNER" : "");
