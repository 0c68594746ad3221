import type { Side } from "../../../api";
import type { KataJuryScore } from "../../../stores";
import { juryMarks, voteBoard, type JuryMark } from "../../scoreboard/rules";

// The arithmetic of the jury scores: totals, which cells are struck, the votes and the tie breaker.
// Values are tenths of a point (whole numbers); totals are points. Only the juries of the panel
// (seats 1 to juryCount) take part: a value left in a higher seat after the panel shrank must
// neither keep a side from being complete nor enter its total.

export type Seat = Pick<KataJuryScore, "value">;

/** A jury's value with its jury number (1-based). */
export interface JuryValue {
  jury: number;
  value: number;
}

const panelSeats = (scores: readonly Seat[], juryCount: number) => scores.slice(0, juryCount);

export function isComplete(scores: readonly Seat[], juryCount: number): boolean {
  const seats = panelSeats(scores, juryCount);
  return seats.length === juryCount && seats.every((seat) => seat.value !== null);
}

/**
 * The panel's values, highest first; an empty seat counts as 0 and equal values keep jury order
 * (Array.prototype.sort is stable).
 */
export function sortedValues(scores: readonly Seat[], juryCount: number): JuryValue[] {
  return panelSeats(scores, juryCount)
    .map((seat, index) => ({ jury: index + 1, value: seat.value ?? 0 }))
    .sort((a, b) => b.value - a.value);
}

// Summed in tenths and divided once: the same number as adding each point value, without the
// drift of adding binary fractions one by one (7.5 + 7.2 + 7.0 is 21.7, not 21.700000000000003).
const points = (values: readonly JuryValue[]) => values.reduce((sum, v) => sum + v.value, 0) / 10;

/** The side's total in points once every jury has a value: highest and lowest left out. */
export function sideTotal(scores: readonly Seat[], juryCount: number): number | null {
  if (!isComplete(scores, juryCount)) return null;
  return points(sortedValues(scores, juryCount).slice(1, -1));
}

/**
 * How each column of the score table is drawn: the scoreboard's marks (nothing marked until the
 * side is complete; then the two values the total leaves out struck, the rest counted).
 */
export const cellMarks = (scores: readonly Seat[], juryCount: number): JuryMark[] =>
  juryMarks(
    scores.map((seat) => seat.value),
    juryCount,
  );

export interface VoteColumn {
  jury: number;
  aka: number | null;
  ao: number | null;
  /** The side this jury votes for; null while it lacks a value or gave both the same. */
  favours: Side | null;
}

export interface VoteResult {
  columns: VoteColumn[];
  /** The winner's box, once every jury has voted; the counts in the order the window shows the sides. */
  box: { winner: Side; label: string } | null;
}

/** The vote of each jury and the winner; `aoOnLeft` is the operator window's default orientation. */
export function voteResult(aka: readonly Seat[], ao: readonly Seat[], juryCount: number, aoOnLeft: boolean): VoteResult {
  const board = voteBoard(
    aka.map((seat) => seat.value),
    ao.map((seat) => seat.value),
    juryCount,
  );
  const columns = board.votes.map((favours, index) => ({
    jury: index + 1,
    aka: aka[index]?.value ?? null,
    ao: ao[index]?.value ?? null,
    favours,
  }));
  if (board.winner === null) return { columns, box: null };
  const akaVotes = board.votes.filter((vote) => vote === "aka").length;
  const aoVotes = juryCount - akaVotes;
  const counts = aoOnLeft ? `${aoVotes} - ${akaVotes}` : `${akaVotes} - ${aoVotes}`;
  return { columns, box: { winner: board.winner, label: `WINNER: ${board.winner.toUpperCase()} ${counts}` } };
}

/** Totals closer than this are the same total (they are sums of tenths in floating point). */
export const SAME_TOTAL = 0.005;

export const sameTotal = (a: number, b: number) => Math.abs(a - b) < SAME_TOTAL;

/** "recounted": a value left out of the total that the tie breaker counts again. */
export type TieMark = "struck" | "counted" | "recounted";

export interface TieRow {
  marks: TieMark[];
  total: number;
}

export interface TieTable {
  aka: TieRow;
  ao: TieRow;
  /** The side with the higher total, or null when they are the same. */
  higher: "aka" | "ao" | null;
}

function tieRow(scores: readonly Seat[], juryCount: number, countHighest: boolean): TieRow {
  const sorted = sortedValues(scores, juryCount);
  const marks: TieMark[] = Array.from({ length: juryCount }, () => "counted");
  const highest = sorted[0];
  const lowest = sorted[sorted.length - 1];
  if (lowest) marks[lowest.jury - 1] = "recounted";
  if (highest) marks[highest.jury - 1] = countHighest ? "recounted" : "struck";
  return { marks, total: points(countHighest ? sorted : sorted.slice(1)) };
}

function tieTable(aka: readonly Seat[], ao: readonly Seat[], juryCount: number, countHighest: boolean): TieTable {
  const a = tieRow(aka, juryCount, countHighest);
  const b = tieRow(ao, juryCount, countHighest);
  const higher = sameTotal(a.total, b.total) ? null : a.total > b.total ? "aka" : "ao";
  return { aka: a, ao: b, higher };
}

/**
 * The tie breaker's tables: first the lowest value counts again; while that still ties, a second
 * table counts the highest too.
 */
export function tieBreaker(aka: readonly Seat[], ao: readonly Seat[], juryCount: number): TieTable[] {
  const first = tieTable(aka, ao, juryCount, false);
  return first.higher === null ? [first, tieTable(aka, ao, juryCount, true)] : [first];
}

/** Whether the tie breaker has something to decide: both totals set and the same. */
export function tied(akaTotal: number | null, aoTotal: number | null): boolean {
  return akaTotal !== null && aoTotal !== null && sameTotal(akaTotal, aoTotal);
}

/** A value in tenths as points with one decimal; "-" for none. */
export const tenthsText = (value: number | null | undefined) => (value === null || value === undefined ? "-" : (value / 10).toFixed(1));

/** A total with two decimals; "-" for none. */
export const totalText = (total: number | null | undefined) => (total === null || total === undefined ? "-" : total.toFixed(2));
