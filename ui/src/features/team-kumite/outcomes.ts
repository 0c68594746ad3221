// What each operator action of a team match does once its command has answered: the store's next
// state and the service requests to start, worked out from the store as the answer found it. Bouts
// are named by their id, so an answer that arrives after the operator moved to another bout still
// changes the bout it was meant for.

import * as api from "../../api";
import { boutCountChange, heldNumber, otherSide, pointsOf, type BoutEvent, type BoutBody, type Penalty, type ScoreKind, type Side } from "../../api";
import type { Bout, BoutSide, KumiteGroupMatchData, TeamSide } from "../../stores";
import type { SideScore } from "./teamMatch";

const REQUESTS = {
  putTeamStatus: api.putTeamStatus,
  deleteTeamStatus: api.deleteTeamStatus,
  putTeamScore: api.putTeamScore,
  postBout: api.postBout,
  deleteBout: api.deleteBout,
  deleteBoutStatus: api.deleteBoutStatus,
  postSideScore: api.postSideScore,
  deleteSideScore: api.deleteSideScore,
  putSidePenalty: api.putSidePenalty,
  putSideStatus: api.putSideStatus,
};
type Requests = typeof REQUESTS;

/** One service request with its arguments, as the request functions take them. */
export type Push = { [K in keyof Requests]: { request: K; args: Parameters<Requests[K]> } }[keyof Requests];

/** Starts the requests in their order, without waiting for any. */
export function sendPushes(pushes: readonly Push[]): void {
  for (const push of pushes) (REQUESTS[push.request] as (...args: unknown[]) => void)(...push.args);
}

type Match = KumiteGroupMatchData;

export interface Outcome {
  /** The fields of the store that change, each given whole. */
  next: Partial<Pick<Match, "aka" | "ao" | "matches">>;
  pushes: Push[];
}

const push = <K extends keyof Requests>(request: K, ...args: Parameters<Requests[K]>) => ({ request, args }) as Push;

/** The team's bout count moved by one bout's event, and its push; nothing when the bout counts for no one. */
function countMoved(state: Match, event: BoutEvent): { team: Partial<Record<Side, TeamSide>>; pushes: Push[] } {
  const change = boutCountChange(event);
  if (change === null) return { team: {}, pushes: [] };
  const team = state[change.team];
  const score = heldNumber(team.score) + change.delta;
  return { team: { [change.team]: { ...team, score } }, pushes: [push("putTeamScore", team.bracketId, score)] };
}

/** The match with one bout's sides changed; the bout is found by its id. */
function withBout(state: Match, boutId: string, change: (bout: Bout) => Partial<Record<Side, Partial<BoutSide>>>) {
  const index = state.matches.findIndex((bout) => bout.id === boutId);
  const bout = state.matches[index];
  if (bout === undefined) return null;
  const sides = change(bout);
  const changed: Bout = { ...bout, aka: { ...bout.aka, ...sides.aka }, ao: { ...bout.ao, ...sides.ao } };
  return { bout, matches: state.matches.map((entry, i) => (i === index ? changed : entry)) };
}

const nothing = (pushes: Push[] = []): Outcome => ({ next: {}, pushes });

// The team decision and its undoing.

export function teamDecided(state: Match, side: Side): Outcome {
  const other = otherSide(side);
  return {
    next: { [side]: { ...state[side], status: "winner" }, [other]: { ...state[other], status: "loser" } },
    pushes: [push("putTeamStatus", state[side].bracketId, state[other].bracketId)],
  };
}

export function teamCancelled(state: Match): Outcome {
  return {
    next: { aka: { ...state.aka, status: null }, ao: { ...state.ao, status: null } },
    pushes: [push("deleteTeamStatus", state.bracketId)],
  };
}

// The list of bouts.

export function boutAdded(state: Match, bout: Bout, record: BoutBody): Outcome {
  return { next: { matches: [...state.matches, bout] }, pushes: [push("postBout", record.kumite_group_bracket_id, record)] };
}

export function boutDeleted(state: Match, boutId: string): Outcome {
  const deleted = state.matches.find((bout) => bout.id === boutId);
  if (deleted === undefined) return nothing([push("deleteBout", boutId)]);
  const counted = countMoved(state, { kind: "undone", akaStatus: deleted.aka.status, aoStatus: deleted.ao.status });
  return {
    next: { matches: state.matches.filter((bout) => bout.id !== boutId), ...counted.team },
    pushes: [push("deleteBout", boutId), ...counted.pushes],
  };
}

// One bout.

export function boutScored(state: Match, boutId: string, side: Side, score: SideScore, timeMs: number): Outcome {
  const changed = withBout(state, boutId, (bout) => ({
    [side]: { score: heldNumber(bout[side].score) + pointsOf(score.score), scores: [...bout[side].scores, score] },
  }));
  const sideId = changed?.bout[side].sideId;
  if (!changed || sideId === undefined) return nothing();
  return { next: { matches: changed.matches }, pushes: [push("postSideScore", sideId, score.id, score.score as ScoreKind, timeMs)] };
}

export function boutScoreRemoved(state: Match, boutId: string, side: Side, scoreId: string): Outcome {
  const changed = withBout(state, boutId, (bout) => {
    const scores = bout[side].scores as SideScore[];
    const removed = scores.find((entry) => entry.id === scoreId);
    if (removed === undefined) return {};
    return { [side]: { score: heldNumber(bout[side].score) - pointsOf(removed.score), scores: scores.filter((entry) => entry !== removed) } };
  });
  return { next: changed ? { matches: changed.matches } : {}, pushes: [push("deleteSideScore", scoreId)] };
}

/** The penalty set; "h" disqualifies too, unless its status command failed (`disqualified` false). */
export function boutPenalised(state: Match, boutId: string, side: Side, level: Penalty | null, disqualified = level === "h"): Outcome {
  const other = otherSide(side);
  const changed = withBout(state, boutId, () =>
    disqualified ? { [side]: { penalty: level, status: "hansoku" }, [other]: { status: "winner" } } : { [side]: { penalty: level } },
  );
  if (!changed) return nothing();
  const { sideId } = changed.bout[side];
  if (!disqualified) return { next: { matches: changed.matches }, pushes: [push("putSidePenalty", sideId, level)] };
  const counted = countMoved(state, { kind: "hansoku", side });
  return {
    next: { matches: changed.matches, ...counted.team },
    pushes: [push("putSidePenalty", sideId, level), push("putSideStatus", sideId, "hansoku", changed.bout[other].sideId), ...counted.pushes],
  };
}

export function boutDecided(state: Match, boutId: string, side: Side, status: string): Outcome {
  const other = otherSide(side);
  const changed = withBout(state, boutId, () => ({ [side]: { status }, [other]: { status: api.opponentStatus(status) } }));
  if (!changed) return nothing();
  const counted = countMoved(state, { kind: "decided", side, status });
  return {
    next: { matches: changed.matches, ...counted.team },
    pushes: [push("putSideStatus", changed.bout[side].sideId, status, changed.bout[other].sideId), ...counted.pushes],
  };
}

export function boutCancelled(state: Match, boutId: string): Outcome {
  const changed = withBout(state, boutId, () => ({ aka: { status: null }, ao: { status: null } }));
  if (!changed) return nothing([push("deleteBoutStatus", boutId)]);
  const counted = countMoved(state, { kind: "undone", akaStatus: changed.bout.aka.status, aoStatus: changed.bout.ao.status });
  return { next: { matches: changed.matches, ...counted.team }, pushes: [push("deleteBoutStatus", boutId), ...counted.pushes] };
}

/** A mark of the bout side ("Sensu", "VR", "Knockout") turned over; it stays in the store. */
export function boutMarked(state: Match, boutId: string, side: Side, mark: "sensu" | "vr" | "knockout"): Outcome {
  const changed = withBout(state, boutId, (bout) => ({ [side]: { [mark]: !bout[side][mark] } }));
  return { next: changed ? { matches: changed.matches } : {}, pushes: [] };
}
