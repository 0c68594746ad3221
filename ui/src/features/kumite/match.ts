import {
  deleteBracketResult,
  deleteScoreHistory,
  hansokuResult,
  kumiteResult,
  opponentStatus,
  otherSide,
  pointsOf,
  postBracketResult,
  postScoreHistory,
  putBracketPenalty,
  putBracketScore,
  type BracketResult,
  type Penalty,
  type Side,
} from "../../api";
import type { KumiteMatchData, KumiteParticipant, KumiteSide } from "../../stores";
import type { BracketInformation } from "../match/matchInfo";
import type { PointRecord } from "./rules";

// The single kumite match as data: how a loaded answer fills the store, how each answer changes a
// side, and which online requests follow. Plain functions, so the view only runs commands and
// hands their answers here.

export interface ScoreHistory extends PointRecord {
  kumite_bracket_id: string;
  time: number | null;
  created_at?: string | null;
}

interface AthleteFields {
  id: string;
  athlete_id?: number | null;
  athlete_name?: string | null;
  athlete_contingent?: string | null;
  athlete_school?: string | null;
  match_num?: number | null;
}

export interface KumiteSideNode extends AthleteFields {
  c1?: Penalty | null;
  vr_status?: boolean | null;
  score?: number | null;
  status?: string | null;
  scores?: ScoreHistory[];
}

export interface KumiteUpcoming {
  id: string;
  match_num?: number | null;
  aka: AthleteFields;
  ao: AthleteFields;
}

export interface KumiteBracketInformation extends BracketInformation {
  event?: { name?: string | null } | null;
  bracket: BracketInformation["bracket"] & { aka: KumiteSideNode; ao: KumiteSideNode };
  upcomings?: KumiteUpcoming[];
  cancelable?: boolean;
}

const participantOf = (node: AthleteFields, id: number | string): KumiteParticipant => ({
  id,
  name: node.athlete_name ?? "",
  contingent: node.athlete_contingent ?? "",
  school: node.athlete_school ?? "",
});

const sideOf = (node: KumiteSideNode): KumiteSide => ({
  bracketId: node.id,
  knockout: false,
  sensu: false,
  penalty: node.c1 ?? null,
  allowVr: Boolean(node.vr_status),
  vr: false,
  score: node.score ?? 0,
  scores: node.scores ?? [],
  status: node.status ?? null,
  participant: participantOf(node, node.athlete_id ?? 0),
});

/** The whole store for a loaded match: the lists replace the old ones, the marks are reset. */
export function matchStoreOf(info: KumiteBracketInformation): KumiteMatchData {
  return {
    eventTitle: info.event?.name ?? "",
    aka: sideOf(info.bracket.aka),
    ao: sideOf(info.bracket.ao),
    nextMatches: (info.upcomings ?? []).map((match) => ({ ao: participantOf(match.ao, ""), aka: participantOf(match.aka, "") })),
  };
}

type Points = Pick<KumiteSide, "score" | "scores">;

/** The side after a point was recorded: its points added to what the store holds, the record first. */
export const withPoint = (side: Points, record: ScoreHistory): Points => ({
  score: (side.score || 0) + pointsOf(record.score),
  scores: [record, ...side.scores],
});

/** The side after a point was taken back. */
export const withoutPoint = (side: Points, record: ScoreHistory): Points => ({
  score: (side.score || 0) - pointsOf(record.score),
  scores: side.scores.filter((entry) => (entry as ScoreHistory).id !== record.id),
});

/** Both sides' statuses after side s was given a decision. */
export const decidedStatuses = (side: Side, status: string): Record<Side, string> =>
  ({ [side]: status, [otherSide(side)]: opponentStatus(status) }) as Record<Side, string>;

/** An online request of the kumite view, as data. */
export type Push =
  | { request: "putBracketScore"; node: string; score: number }
  | { request: "postScoreHistory"; node: string; id: string; points: number; time: number }
  | { request: "deleteScoreHistory"; id: string }
  | { request: "putBracketPenalty"; node: string; penalty: Penalty | null }
  | { request: "postBracketResult"; node: string; result: BracketResult }
  | { request: "deleteBracketResult"; node: string };

/** After a point was recorded: the side's total as the store now holds it, then the record. */
export const pointAddedPushes = (node: string, total: number, record: ScoreHistory, time: number): Push[] => [
  { request: "putBracketScore", node, score: total },
  { request: "postScoreHistory", node, id: record.id, points: pointsOf(record.score), time },
];

export const pointRemovedPushes = (node: string, total: number, record: ScoreHistory): Push[] => [
  { request: "putBracketScore", node, score: total },
  { request: "deleteScoreHistory", id: record.id },
];

type ResultPush = Extract<Push, { request: "postBracketResult" }>;

export const decisionPush = (matchNode: string, side: Side, status: string, ids: Record<Side, string>): ResultPush => ({
  request: "postBracketResult",
  node: matchNode,
  result: kumiteResult(side, status, ids),
});

export const hansokuPush = (matchNode: string, side: Side, ids: Record<Side, string>): ResultPush => ({
  request: "postBracketResult",
  node: matchNode,
  result: hansokuResult(side, ids),
});

/** Sends a request without waiting; its failure goes to the console only. */
export function send(push: Push): void {
  switch (push.request) {
    case "putBracketScore":
      return putBracketScore(push.node, push.score);
    case "postScoreHistory":
      return postScoreHistory(push.node, push.id, push.points, push.time);
    case "deleteScoreHistory":
      return deleteScoreHistory(push.id);
    case "putBracketPenalty":
      return putBracketPenalty(push.node, push.penalty);
    case "postBracketResult":
      return postBracketResult(push.node, push.result);
    case "deleteBracketResult":
      return deleteBracketResult(push.node);
  }
}
