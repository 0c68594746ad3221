// The result rules the operator screens send to the service: who wins a kumite match, and whose
// bout count moves in a team match. Plain functions so the screens only call them.

import type { Penalty } from "./types";

export type Side = "aka" | "ao";
export type SideIds = Record<Side, string>;

export const otherSide = (side: Side): Side => (side === "aka" ? "ao" : "aka");

/** A status that makes its own side the winner. */
export const winsBout = (status: string | null | undefined): boolean => status === "winner" || status === "hantai";

/** What the opponent of a side with this status receives. */
export const opponentStatus = (status: string): "winner" | "loser" => (winsBout(status) ? "loser" : "winner");

/** The penalty ladder, lowest first; a side holds the highest level it has reached. */
export const PENALTY_LEVELS: readonly Penalty[] = ["c1", "c2", "c3", "hc", "h"];

/** Whether a side holding `current` has reached `level` (its button lit, its chip shown). */
export const penaltyLit = (current: string | null | undefined, level: Penalty): boolean => {
  const held = PENALTY_LEVELS.indexOf(current as Penalty);
  return held >= 0 && PENALTY_LEVELS.indexOf(level) <= held;
};

const KIND_POINTS: Record<string, number> = { ippon: 3, wazaari: 2, yuko: 1 };
export const pointsOf = (kind: string): number => KIND_POINTS[kind] ?? 0;

/** A held count or score; an empty one counts as 0. */
export const heldNumber = (value: number | string | null | undefined): number => {
  const number = Number(value ?? 0);
  return Number.isFinite(number) ? number : 0;
};

export interface BracketResult {
  winner_bracket_id: string;
  loser_bracket_id: string;
  winner_status: string;
  loser_status: string;
}

/** The result of an individual kumite match after the status s was set on side S. */
export function kumiteResult(side: Side, status: string, ids: SideIds): BracketResult {
  const other = otherSide(side);
  if (winsBout(status)) {
    return { winner_bracket_id: ids[side], loser_bracket_id: ids[other], winner_status: status, loser_status: "loser" };
  }
  return { winner_bracket_id: ids[other], loser_bracket_id: ids[side], winner_status: "winner", loser_status: status };
}

/** The disqualifying penalty "h" on a side: the other side wins. */
export function hansokuResult(side: Side, ids: SideIds): BracketResult {
  const other = otherSide(side);
  return { winner_bracket_id: ids[other], loser_bracket_id: ids[side], winner_status: "winner", loser_status: "hansoku" };
}

/** What changes a team's bout count in a team kumite match. */
export type BoutEvent =
  | { kind: "decided"; side: Side; status: string }
  | { kind: "hansoku"; side: Side }
  | { kind: "undone"; akaStatus: string | null; aoStatus: string | null };

export interface CountChange {
  team: Side;
  delta: 1 | -1;
}

/** Whose count moves, and which way; null when nothing is counted. */
export function boutCountChange(event: BoutEvent): CountChange | null {
  switch (event.kind) {
    case "decided":
      return { team: winsBout(event.status) ? event.side : otherSide(event.side), delta: 1 };
    case "hansoku":
      return { team: otherSide(event.side), delta: 1 };
    case "undone":
      // Only a bout whose two sides both hold a status has counted for anyone.
      if (!event.akaStatus || !event.aoStatus) return null;
      return { team: winsBout(event.akaStatus) ? "aka" : "ao", delta: -1 };
  }
}
