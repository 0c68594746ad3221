import { PENALTY_LEVELS, penaltyLit, type Penalty, type Side } from "../../api";
import { formatMinutesSeconds } from "../../components/timerDisplay";

// What the scoreboard decides from the stores, as plain functions: the views only draw the answers.

/** The chips shown for a side's highest penalty: every level up to and including it. */
export function visiblePenalties(penalty: string | null | undefined): readonly Penalty[] {
  return PENALTY_LEVELS.filter((level) => penaltyLit(penalty, level));
}

/** A penalty that moved to a later level of the order (a cleared or lowered one does not count). */
export function penaltyRose(before: string | null | undefined, after: string | null | undefined): boolean {
  return PENALTY_LEVELS.indexOf(after as Penalty) > PENALTY_LEVELS.indexOf(before as Penalty);
}

export interface BlinkInput {
  own: number;
  other: number;
  /** The match timer has reached zero. */
  timeEnded: boolean;
  /** The side holds the first-point advantage (never on the team view of a whole match). */
  sensu?: boolean;
}

/** The audience's cue that a side has won or is winning by the mercy rule. */
export function scoreBlinks({ own, other, timeEnded, sensu = false }: BlinkInput): boolean {
  if (own - other >= 8) return true;
  return timeEnded && (own > other || (own === other && sensu));
}

export interface AnnouncedSide {
  score: number;
  sensu: boolean;
  penalty: string | null;
  vr: boolean;
}

export type Announcement =
  | { kind: "sensu"; side: Side; score: number; sensu: boolean }
  | { kind: "vr"; side: Side }
  | { kind: "text"; side: Side; text: string };

/** What a change of the remembered values asks of the overlay: show one, hide, or nothing. */
export type AnnouncementChange = { show: Announcement } | { hide: true } | null;

const RISE_NAMES: Record<number, string> = { 1: "YUKO", 2: "WAZAARI", 3: "IPPON" };

/** The change for one side; later checks win over earlier ones, as a newer announcement would. */
function sideChange(side: Side, before: AnnouncedSide, after: AnnouncedSide): AnnouncementChange {
  let change: AnnouncementChange = null;
  if (after.sensu !== before.sensu) change = { show: { kind: "sensu", side, score: after.score, sensu: after.sensu } };
  if (after.vr && !before.vr) change = { show: { kind: "vr", side } };
  if (!after.vr && before.vr) change = { hide: true };
  const rise = after.score - before.score;
  if (rise > 0) change = { show: { kind: "text", side, text: RISE_NAMES[rise] ?? "YUKO" } };
  if (after.penalty !== before.penalty && after.penalty) change = { show: { kind: "text", side, text: after.penalty.toUpperCase() } };
  return change;
}

/** aka's change, then ao's over it: the later one replaces what the earlier would show. */
export function announcementChange(
  before: Record<Side, AnnouncedSide>,
  after: Record<Side, AnnouncedSide>,
): AnnouncementChange {
  return sideChange("ao", before.ao, after.ao) ?? sideChange("aka", before.aka, after.aka);
}

export type JuryMark = "struck" | "counted" | "plain";

/**
 * The marks of the first `juryCount` jury scores: with every one present, the highest and the lowest
 * are struck (ties: the lowest jury number of the highest, the highest of the lowest) and the rest
 * counted; with any missing, nothing is marked.
 */
export function juryMarks(values: readonly (number | null | undefined)[], juryCount: number): JuryMark[] {
  const seats = Array.from({ length: juryCount }, (_, i) => values[i] ?? null);
  if (seats.some((value) => value === null)) return seats.map(() => "plain");
  // Array.prototype.sort is stable: equal values keep the jury order.
  const order = seats.map((value, jury) => ({ value: value as number, jury })).sort((a, b) => b.value - a.value);
  const struck = new Set([order[0]?.jury, order.at(-1)?.jury]);
  return seats.map((_, jury) => (struck.has(jury) ? "struck" : "counted"));
}

export interface VoteBoard {
  /** Per jury: the side it votes for, or null while it has not decided. */
  votes: (Side | null)[];
  /** Set once every jury has decided. */
  winner: Side | null;
}

export function voteBoard(
  aka: readonly (number | null | undefined)[],
  ao: readonly (number | null | undefined)[],
  juryCount: number,
): VoteBoard {
  const votes = Array.from({ length: juryCount }, (_, i): Side | null => {
    const a = aka[i] ?? null;
    const o = ao[i] ?? null;
    if (a === null || o === null || a === o) return null;
    return a > o ? "aka" : "ao";
  });
  if (votes.some((vote) => vote === null)) return { votes, winner: null };
  const akaVotes = votes.filter((vote) => vote === "aka").length;
  return { votes, winner: akaVotes > juryCount - akaVotes ? "aka" : "ao" };
}

/** The winning side once both sides have a status; kumite bouts also count ao's "hantai". */
export function winnerSide(akaStatus: string | null | undefined, aoStatus: string | null | undefined, kumite: boolean): Side | null {
  if (!akaStatus || !aoStatus) return null;
  return aoStatus === "winner" || (kumite && aoStatus === "hantai") ? "ao" : "aka";
}

export const winnerLabel = (side: Side): string => `${side.toUpperCase()} WINS`;

/** A rest or walk countdown: whole seconds, rounded down. */
export function countdownText(ms: number, form: "clock" | "seconds"): string {
  const left = Math.max(0, ms);
  return form === "seconds" ? String(Math.floor(left / 1000)) : formatMinutesSeconds(left);
}

/** The value shown for a jury score or a total: tenths with one decimal, totals with two, or "-". */
export const juryText = (value: number | null | undefined): string => (value === null || value === undefined ? "-" : (value / 10).toFixed(1));
export const totalText = (total: number | null | undefined): string => (total === null || total === undefined ? "-" : total.toFixed(2));

/**
 * Whether the kata board signals that all juries have scored: the count of present scores moved to
 * the jury count, and this side's bracket has not been signalled yet.
 */
export function allScoredSignal(remembered: number, present: number, juryCount: number, alreadySignalled: boolean): boolean {
  return present !== remembered && present === juryCount && !alreadySignalled;
}
