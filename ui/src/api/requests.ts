import { apiClient } from "./client";
import { opponentStatus, type BracketResult } from "./rules";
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
// and goes to the console only (a later whole-class upload brings the service up to date).

function send(request: Promise<unknown>, name: string): void {
  request.catch((error: unknown) => console.error(`${name} failed`, error));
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
  send(
    apiClient.put(`/event-classes/${classId}/medals`, {
      medals: medals.map((medal) => ({
        awardee_id: medal.awardee_id,
        event_class_id: medal.event_class_id,
        category: medal.category,
        type: medal.type,
      })),
    }),
    "putMedals",
  );

export const postKumiteTournament = (classId: number, pool: Record<string, unknown>) =>
  send(apiClient.post(`/event-classes/${classId}/tournaments`, pool), "postKumiteTournament");

export const postKataGroup = (classId: number, group: KataGroupBody) =>
  send(
    apiClient.post(`/event-classes/${classId}/groups`, {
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
    }),
    "postKataGroup",
  );

export const deleteKumiteTournament = (poolId: string) =>
  send(apiClient.delete(`/kumite-tournaments/${poolId}`), "deleteKumiteTournament");

export const deleteKataTournament = (poolId: string) =>
  send(apiClient.delete(`/kata-tournaments/${poolId}`), "deleteKataTournament");

export const putKataScore = (sideNodeId: string, score: KataScoreRecord) =>
  send(
    apiClient.put(`/kata-brackets/${sideNodeId}/score/${score.id}`, {
      id: score.id,
      jury: score.jury,
      kata_bracket_id: score.kata_bracket_id,
      tech: score.tech,
      atlh: score.atlh,
      locked: score.locked,
    }),
    "putKataScore",
  );

export const putKataTotalScore = (sideNodeId: string, totalScore: number | null) =>
  send(apiClient.put(`/kata-brackets/${sideNodeId}/total-score`, { total_score: totalScore }), "putKataTotalScore");

export const deleteKataScore = (scoreId: string) => send(apiClient.delete(`/kata-scores/${scoreId}`), "deleteKataScore");

export const putKataName = (sideNodeId: string, kata: string) =>
  send(apiClient.put(`/kata-brackets/${sideNodeId}/kata`, { kata }), "putKataName");

export const postKataResult = (matchNodeId: string, winnerId: string, loserId: string) =>
  send(
    apiClient.post(`/kata-brackets/${matchNodeId}/result`, {
      winner_bracket_id: winnerId,
      loser_bracket_id: loserId,
      winner_status: "winner",
      loser_status: "loser",
    }),
    "postKataResult",
  );

export const deleteKataResult = (matchNodeId: string) =>
  send(apiClient.delete(`/kata-brackets/${matchNodeId}/result`), "deleteKataResult");

/** score: the side's new score, worked out by the caller from the held one (rules.heldNumber, pointsOf). */
export const putBracketScore = (sideNodeId: string, score: number) =>
  send(apiClient.put(`/brackets/${sideNodeId}/score`, { score }), "putBracketScore");

export const postScoreHistory = (sideNodeId: string, historyId: string, points: number, timeMs: number) =>
  send(
    apiClient.post(`/brackets/${sideNodeId}/kumite-score-histories`, { id: historyId, score: points, time: timeMs }),
    "postScoreHistory",
  );

export const deleteScoreHistory = (historyId: string) =>
  send(apiClient.delete(`/kumite-score-histories/${historyId}`), "deleteScoreHistory");

export const putBracketPenalty = (sideNodeId: string, penalty: Penalty | null) =>
  send(apiClient.put(`/brackets/${sideNodeId}/c1`, { penalty }), "putBracketPenalty");

/** result: from rules.kumiteResult or rules.hansokuResult. */
export const postBracketResult = (matchNodeId: string, result: BracketResult) =>
  send(
    apiClient.post(`/brackets/${matchNodeId}/result`, {
      winner_bracket_id: result.winner_bracket_id,
      loser_bracket_id: result.loser_bracket_id,
      winner_status: result.winner_status,
      loser_status: result.loser_status,
    }),
    "postBracketResult",
  );

export const deleteBracketResult = (matchNodeId: string) =>
  send(apiClient.delete(`/brackets/${matchNodeId}/result`), "deleteBracketResult");

export const putTeamStatus = (teamNodeId: string, opponentNodeId: string) =>
  send(
    apiClient.put(`/kumite-group-brackets/${teamNodeId}/status`, {
      status: "winner",
      opponent: opponentNodeId,
      opponent_status: "loser",
    }),
    "putTeamStatus",
  );

export const deleteTeamStatus = (matchNodeId: string) =>
  send(apiClient.delete(`/kumite-group-brackets/${matchNodeId}/status`), "deleteTeamStatus");

/** score: the held bout count changed by rules.boutCountChange. */
export const putTeamScore = (teamNodeId: string, score: number) =>
  send(apiClient.put(`/kumite-group-brackets/${teamNodeId}/score`, { score }), "putTeamScore");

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
    apiClient.post(`/kumite-group-brackets/${matchNodeId}/matches`, {
      id: bout.id,
      kumite_group_bracket_id: bout.kumite_group_bracket_id,
      match_num: bout.match_num,
      lft_side_id: bout.lft_side_id,
      lft_side: bout.lft_side,
      rgt_side_id: bout.rgt_side_id,
      rgt_side: bout.rgt_side,
      created_at: null,
      updated_at: null,
    }),
    "postBout",
  );

export const deleteBout = (boutId: string) => send(apiClient.delete(`/matches/${boutId}`), "deleteBout");

export const deleteBoutStatus = (boutId: string) => send(apiClient.delete(`/matches/${boutId}/status`), "deleteBoutStatus");

export const postSideScore = (sideId: string, scoreId: string, kind: ScoreKind, timeMs: number) =>
  send(apiClient.post(`/sides/${sideId}/score`, { scoreId, score: kind, time: timeMs }), "postSideScore");

export const deleteSideScore = (scoreId: string) => send(apiClient.delete(`/sides-score/${scoreId}`), "deleteSideScore");

export const putSidePenalty = (sideId: string, penalty: Penalty | null) =>
  send(apiClient.put(`/sides/${sideId}/penalty`, { penalty }), "putSidePenalty");

export const putSideStatus = (sideId: string, status: string, opponentSideId: string) =>
  send(
    apiClient.put(`/sides/${sideId}/status`, {
      status,
      opponent: opponentSideId,
      opponent_status: opponentStatus(status),
    }),
    "putSideStatus",
  );
