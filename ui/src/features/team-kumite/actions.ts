// The operator's actions on a team match: the command first; when it answers, the store changes
// and the service is told, both worked out from the store as the answer finds it. A failed command
// changes nothing and starts no request.

import { invoke, type Args, type Command } from "../../platform";
import type { Penalty, Side } from "../../api";
import { kumiteGroupMatch, type Bout, type KumiteGroupMatchData, type TeamMember } from "../../stores";
import { newId } from "../../ids";
import * as outcomes from "./outcomes";
import { boutRecord, newBout, type SideScore } from "./teamMatch";

const store = () => kumiteGroupMatch.use.getState();

function apply({ next, pushes }: outcomes.Outcome): void {
  if (Object.keys(next).length > 0) store().setValueAll(() => next);
  outcomes.sendPushes(pushes);
}

async function run<T>(command: Command, args: Args, outcome: (state: KumiteGroupMatchData, answer: T) => outcomes.Outcome): Promise<void> {
  let answer: T;
  try {
    answer = await invoke<T>(command, args);
  } catch (error) {
    console.error(command, error);
    return;
  }
  apply(outcome(store(), answer));
}

export const decideTeam = (side: Side) =>
  run("update_kumite_group_status", { bracketId: store()[side].bracketId, status: "winner" }, (state) => outcomes.teamDecided(state, side));

export const cancelTeam = () => run("cancel_kumite_group_status", { bracketId: store().bracketId }, (state) => outcomes.teamCancelled(state));

export function addBout(choices: Record<Side, TeamMember>) {
  const { matches, bracketId } = store();
  const bout = newBout(matches.length, choices, newId);
  const record = boutRecord(bout, bracketId);
  return run("add_kumite_group_match", { data: record }, (state) => outcomes.boutAdded(state, bout, record));
}

export const deleteBout = (bout: Bout) => run("remove_kumite_group_match", { matchId: bout.id }, (state) => outcomes.boutDeleted(state, bout.id));

export const scoreBout = (bout: Bout, side: Side, kind: string, timeMs: number) =>
  run<SideScore>("add_kumite_side_score", { sideId: bout[side].sideId, score: kind, time: timeMs }, (state, score) =>
    outcomes.boutScored(state, bout.id, side, score, timeMs),
  );

export const removeBoutScore = (bout: Bout, side: Side, scoreId: string) =>
  run("remove_kumite_side_score", { sideId: bout[side].sideId, scoreId }, (state) => outcomes.boutScoreRemoved(state, bout.id, side, scoreId));

export const decideBout = (bout: Bout, side: Side, status: string) =>
  run("update_kumite_side_status", { sideId: bout[side].sideId, status }, (state) => outcomes.boutDecided(state, bout.id, side, status));

export const cancelBout = (bout: Bout) => run("cancel_kumite_match_status", { matchId: bout.id }, (state) => outcomes.boutCancelled(state, bout.id));

/** The penalty; "h" also disqualifies the side, through the status command once the penalty is stored. */
export async function penaliseBout(bout: Bout, side: Side, level: Penalty | null): Promise<void> {
  const { sideId } = bout[side];
  try {
    await invoke("update_kumite_side_penalty", { sideId, penalty: level });
  } catch (error) {
    console.error("update_kumite_side_penalty", error);
    return;
  }
  if (level === "h") {
    try {
      await invoke("update_kumite_side_status", { sideId, status: "hansoku" });
    } catch (error) {
      // The penalty is stored: the store shows it, though the disqualification did not happen.
      console.error("update_kumite_side_status", error);
      apply(outcomes.boutPenalised(store(), bout.id, side, level, false));
      return;
    }
  }
  apply(outcomes.boutPenalised(store(), bout.id, side, level));
}

export const markBout = (bout: Bout, side: Side, mark: "sensu" | "vr" | "knockout") => apply(outcomes.boutMarked(store(), bout.id, side, mark));
