import { apiClient } from "./client";
import { opponentStatus, type BracketResult } from "./rules";
import { sendWrite } from "./writes";
import type {
  KataGroupBody,
  KataScoreRecord,
  LoginAnswer,
  MedalBody,
  Penalty,
  ScoreKind,
  ServiceEvent,
  ServiceEventClass,
  ServiceMedal,
  ServicePool,
  UserRecord,
} from "./types";

// Every request of the online event service, one function each. Reads are awaited by their
// callers. Writes are started and never awaited: a failure changes nothing locally, is not retried
// and goes to the console only (a later whole-class upload brings the service up to date). Each
// write names the record it changes, its address unless a record is created at one address and
// deleted at another; one record's writes reach the service in the order they were made (writes.ts).

function send(method: "PUT" | "POST" | "DELETE", path: string, name: string, body?: unknown, record = path): void {
  sendWrite(record, { method, path, name, start: () => apiClient.request(method, path, { body }) });
}

// Reads and sign-in.

export const login = (username: string, password: string) => apiClient.post<LoginAnswer>("/login", { username, password });

export const getMe = () => apiClient.get<UserRecord>("/me");

export const fetchEvents = () =>
  apiClient.get<ServiceEvent[]>("events", [
    ["administrated", 1],
    ["noPagination", 1],
    ["showAll", 1],
    ["include", "classes"],
  ]);

export const fetchEvent = (eventId: number) =>
  apiClient.get<{ classes: ServiceEventClass[] }>(`events/${eventId}`, [["include", "classes"]]);

export const fetchEventClass = (classId: number) => apiClient.get<ServiceEventClass>(`/event-classes/${classId}`);

export const fetchMatchesResult = (eventId: number, classId: number) =>
  apiClient.get<{ medals: (ServiceMedal | null)[] }>(`/events/${eventId}/matches-result`, [["event_class_id", classId]]);

export const fetchKumiteTournaments = (classId: number) =>
  apiClient.get<ServicePool[]>(`event-classes/${classId}/tournaments`, [
    ["flatTree", 1],
    ["withBrackets", 1],
  ]);

export const fetchKataGroups = (classId: number) =>
  apiClient.get<ServicePool[]>(`event-classes/${classId}/groups`, [
    ["flatTree", 1],
    ["withBrackets", 1],
  ]);

// The whole class: awaited, its outcome is reported by the class screen.
export const uploadEventClass = (classId: number, body: Record<string, unknown>) =>
  apiClient.put<unknown>(`/event-classes/${classId}/upload`, body);

// Writes, fire-and-forget.

export const putMedals = (classId: number, medals: MedalBody[]) =>
  send("PUT", `/event-classes/${classId}/medals`, "putMedals", {
    medals: medals.map((medal) => ({
      awardee_id: medal.awardee_id,
      event_class_id: medal.event_class_id,
      category: medal.category,
      type: medal.type,
    })),
  });

export const postKumiteTournament = (classId: number, pool: Record<string, unknown>) =>
  send("POST", `/event-classes/${classId}/tournaments`, "postKumiteTournament", pool, `kumite-tournament:${String(pool.id)}`);

export const postKataGroup = (classId: number, group: KataGroupBody) =>
  send(
    "POST",
    `/event-classes/${classId}/groups`,
    "postKataGroup",
    {
      id: group.id,
      event_class_id: group.event_class_id,
      pool: group.pool,
      checksum: group.checksum,
      brackets: group.brackets.map((node) => ({
        id: node.id,
        participant_id: node.participant_id,
        kata_tournament_id: node.kata_tournament_id,
        match_num: node.match_num,
        parent_id: node.parent_id,
        lft_uuid: node.lft_uuid,
        rgt_uuid: node.rgt_uuid,
      })),
    },
    `kata-tournament:${group.id}`,
  );

export const deleteKumiteTournament = (poolId: string) =>
  send("DELETE", `/kumite-tournaments/${poolId}`, "deleteKumiteTournament", undefined, `kumite-tournament:${poolId}`);

export const deleteKataTournament = (poolId: string) =>
  send("DELETE", `/kata-tournaments/${poolId}`, "deleteKataTournament", undefined, `kata-tournament:${poolId}`);

export const putKataScore = (sideNodeId: string, score: KataScoreRecord) =>
  send(
    "PUT",
    `/kata-brackets/${sideNodeId}/score/${score.id}`,
    "putKataScore",
    {
      id: score.id,
      jury: score.jury,
      kata_bracket_id: score.kata_bracket_id,
      tech: score.tech,
      atlh: score.atlh,
      locked: score.locked,
    },
    `kata-score:${score.id}`,
  );

export const putKataTotalScore = (sideNodeId: string, totalScore: number | null) =>
  send("PUT", `/kata-brackets/${sideNodeId}/total-score`, "putKataTotalScore", { total_score: totalScore });

export const deleteKataScore = (scoreId: string) =>
  send("DELETE", `/kata-scores/${scoreId}`, "deleteKataScore", undefined, `kata-score:${scoreId}`);

export const putKataName = (sideNodeId: string, kata: string) =>
  send("PUT", `/kata-brackets/${sideNodeId}/kata`, "putKataName", { kata });

export const postKataResult = (matchNodeId: string, winnerId: string, loserId: string) =>
  send("POST", `/kata-brackets/${matchNodeId}/result`, "postKataResult", {
    winner_bracket_id: winnerId,
    loser_bracket_id: loserId,
    winner_status: "winner",
    loser_status: "loser",
  });

export const deleteKataResult = (matchNodeId: string) =>
  send("DELETE", `/kata-brackets/${matchNodeId}/result`, "deleteKataResult");

/** score: the side's new score, worked out by the caller from the held one (rules.heldNumber, pointsOf). */
export const putBracketScore = (sideNodeId: string, score: number) =>
  send("PUT", `/brackets/${sideNodeId}/score`, "putBracketScore", { score });

export const postScoreHistory = (sideNodeId: string, historyId: string, points: number, timeMs: number) =>
  send(
    "POST",
    `/brackets/${sideNodeId}/kumite-score-histories`,
    "postScoreHistory",
    { id: historyId, score: points, time: timeMs },
    `score-history:${historyId}`,
  );

export const deleteScoreHistory = (historyId: string) =>
  send("DELETE", `/kumite-score-histories/${historyId}`, "deleteScoreHistory", undefined, `score-history:${historyId}`);

export const putBracketPenalty = (sideNodeId: string, penalty: Penalty | null) =>
  send("PUT", `/brackets/${sideNodeId}/c1`, "putBracketPenalty", { penalty });

/** result: from rules.kumiteResult or rules.hansokuResult. */
export const postBracketResult = (matchNodeId: string, result: BracketResult) =>
  send("POST", `/brackets/${matchNodeId}/result`, "postBracketResult", {
    winner_bracket_id: result.winner_bracket_id,
    loser_bracket_id: result.loser_bracket_id,
    winner_status: result.winner_status,
    loser_status: result.loser_status,
  });

export const deleteBracketResult = (matchNodeId: string) =>
  send("DELETE", `/brackets/${matchNodeId}/result`, "deleteBracketResult");

export const putTeamStatus = (teamNodeId: string, opponentNodeId: string) =>
  send("PUT", `/kumite-group-brackets/${teamNodeId}/status`, "putTeamStatus", {
    status: "winner",
    opponent: opponentNodeId,
    opponent_status: "loser",
  });

export const deleteTeamStatus = (matchNodeId: string) =>
  send("DELETE", `/kumite-group-brackets/${matchNodeId}/status`, "deleteTeamStatus");

/** score: the held bout count changed by rules.boutCountChange. */
export const putTeamScore = (teamNodeId: string, score: number) =>
  send("PUT", `/kumite-group-brackets/${teamNodeId}/score`, "putTeamScore", { score });

export interface BoutBody {
  id: string;
  kumite_group_bracket_id: string;
  match_num: number;
  lft_side_id: string;
  lft_side: Record<string, unknown>;
  rgt_side_id: string;
  rgt_side: Record<string, unknown>;
}

export const postBout = (matchNodeId: string, bout: BoutBody) =>
  send(
    "POST",
    `/kumite-group-brackets/${matchNodeId}/matches`,
    "postBout",
    {
      id: bout.id,
      kumite_group_bracket_id: bout.kumite_group_bracket_id,
      match_num: bout.match_num,
      lft_side_id: bout.lft_side_id,
      lft_side: bout.lft_side,
      rgt_side_id: bout.rgt_side_id,
      rgt_side: bout.rgt_side,
      created_at: null,
      updated_at: null,
    },
    `bout:${bout.id}`,
  );

export const deleteBout = (boutId: string) => send("DELETE", `/matches/${boutId}`, "deleteBout", undefined, `bout:${boutId}`);

export const deleteBoutStatus = (boutId: string) => send("DELETE", `/matches/${boutId}/status`, "deleteBoutStatus");

export const postSideScore = (sideId: string, scoreId: string, kind: ScoreKind, timeMs: number) =>
  send("POST", `/sides/${sideId}/score`, "postSideScore", { scoreId, score: kind, time: timeMs }, `side-score:${scoreId}`);

export const deleteSideScore = (scoreId: string) =>
  send("DELETE", `/sides-score/${scoreId}`, "deleteSideScore", undefined, `side-score:${scoreId}`);

export const putSidePenalty = (sideId: string, penalty: Penalty | null) =>
  send("PUT", `/sides/${sideId}/penalty`, "putSidePenalty", { penalty });

export const putSideStatus = (sideId: string, status: string, opponentSideId: string) =>
  send("PUT", `/sides/${sideId}/status`, "putSideStatus", {
    status,
    opponent: opponentSideId,
    opponent_status: opponentStatus(status),
  });
