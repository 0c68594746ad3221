import { notifications } from "@mantine/notifications";
import { otherSide, type Penalty, type ScoreKind, type Side } from "../../api";
import { invoke, type Command } from "../../platform";
import { kumiteMatch, type KumiteSide } from "../../stores";
import { decidedStatuses, decisionPush, hansokuPush, pointAddedPushes, pointRemovedPushes, send, withPoint, withoutPoint, type ScoreHistory } from "./match";

// The operator's presses on a single kumite match: the command first, then the store from its
// answer, then the online requests. Presses never wait for each other; each answer is applied to
// the store as it stands when the answer arrives, and the totals sent are read back from it.

const state = () => kumiteMatch.use.getState();
const ids = () => ({ aka: state().aka.bracketId, ao: state().ao.bracketId });

type Outcome<T> = { ok: true; value: T } | { ok: false; error: unknown };

async function run<T>(command: Command, args: Record<string, unknown>): Promise<Outcome<T>> {
  try {
    return { ok: true, value: await invoke<T>(command, args) };
  } catch (error) {
    console.error(command, error);
    return { ok: false, error };
  }
}

export async function givePoint(side: Side, kind: ScoreKind, time: number): Promise<void> {
  const node = state()[side].bracketId;
  const answer = await run<ScoreHistory>("add_score", { bracketId: node, score: kind, time });
  if (!answer.ok) return;
  state().setValue(side, (current) => withPoint(current, answer.value));
  pointAddedPushes(node, state()[side].score, answer.value, time).forEach(send);
}

export async function takeBackPoint(side: Side, entry: ScoreHistory): Promise<void> {
  const node = state()[side].bracketId;
  const answer = await run<ScoreHistory>("remove_score", { bracketId: node, scoreId: entry.id });
  if (!answer.ok) return;
  state().setValue(side, (current) => withoutPoint(current, answer.value));
  pointRemovedPushes(node, state()[side].score, answer.value).forEach(send);
}

export function toggleMark(side: Side, mark: "sensu" | "vr" | "knockout"): void {
  state().setValue(side, (current) => ({ [mark]: !current[mark] }));
}

export async function toggleVrAllowance(side: Side): Promise<void> {
  const { bracketId, allowVr } = state()[side];
  const answer = await run<unknown>("update_vr_status", { bracketId, vrStatus: !allowVr });
  if (answer.ok) state().setValue(side, () => ({ allowVr: !allowVr }));
}

const failed = (what: string, error: unknown) =>
  notifications.show({ color: "red", title: what, message: String(error instanceof Error ? error.message : error) });

/**
 * A ladder press. The scoreboard and the service see the penalty at once, before the command; when
 * the command fails, the previous penalty (and, after "h", the previous statuses) is put back and
 * sent again, so neither keeps a penalty the database never took.
 */
export async function pressPenalty(side: Side, level: Penalty | null): Promise<void> {
  const other = otherSide(side);
  const before: Record<Side, KumiteSide> = { aka: state().aka, ao: state().ao };
  const node = before[side].bracketId;
  const putBack = (restorePenalty: boolean) => {
    if (restorePenalty) state().setValue(side, () => ({ penalty: before[side].penalty }));
    if (level === "h") {
      state().setValue(side, () => ({ status: before[side].status }));
      state().setValue(other, () => ({ status: before[other].status }));
    }
  };

  state().setValue(side, () => (level === "h" ? { penalty: level, status: "hansoku" } : { penalty: level }));
  if (level === "h") state().setValue(other, () => ({ status: "winner" }));
  send({ request: "putBracketPenalty", node, penalty: level });

  const stored = await run<unknown>("update_penalty", { bracketId: node, penalty: level });
  if (!stored.ok) {
    putBack(true);
    send({ request: "putBracketPenalty", node, penalty: before[side].penalty });
    failed("The penalty was not saved", stored.error);
    return;
  }
  if (level !== "h") return;
  const decided = await run<{ id: string }>("update_status", { bracketId: node, status: "hansoku" });
  if (!decided.ok) {
    // The penalty is stored; the result is not: the cards go back to the undecided match.
    putBack(false);
    failed("The disqualification was not saved", decided.error);
    return;
  }
  send(hansokuPush(decided.value.id, side, ids()));
}

export async function decide(side: Side, status: string): Promise<void> {
  const answer = await run<{ id: string }>("update_status", { bracketId: state()[side].bracketId, status });
  if (!answer.ok) return;
  const statuses = decidedStatuses(side, status);
  state().setValue("aka", () => ({ status: statuses.aka }));
  state().setValue("ao", () => ({ status: statuses.ao }));
  send(decisionPush(answer.value.id, side, status, ids()));
}

export async function cancelResult(matchNode: string): Promise<void> {
  const answer = await run<unknown>("cancel_status", { bracketId: matchNode });
  if (!answer.ok) return;
  state().setValue("aka", () => ({ status: null }));
  state().setValue("ao", () => ({ status: null }));
  send({ request: "deleteBracketResult", node: matchNode });
}
