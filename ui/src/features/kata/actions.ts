// The operator's lasting choices in the kata view. Each runs its native command first; only after
// its success does the store change (a kata choice shows at once) and the online service hear of
// it, without waiting. A failure goes to the console and leaves the store as it was stored.

import { deleteKataResult, postKataResult, putKataName } from "../../api";
import { otherSide, type Side } from "../../api/rules";
import { invoke } from "../../platform";
import { kataMatch, panelConfig } from "../../stores";
import { sendStoreSideToDevices } from "./jury/devices";

const store = () => kataMatch.use.getState();

export async function chooseKata(side: Side, kata: string): Promise<void> {
  const before = store()[side];
  if (before.kata === kata) return;
  store().setValue(side, () => ({ kata }));
  try {
    await invoke("update_kata", { bracketId: before.bracketId, kata });
  } catch (error) {
    console.error("update_kata", error);
    // The choice shown goes back to the stored one, unless another choice has replaced it since.
    if (store()[side].kata === kata) store().setValue(side, () => ({ kata: before.kata }));
    return;
  }
  putKataName(before.bracketId, kata);
}

export async function switchMember(side: Side, index: number): Promise<void> {
  const member = store()[side].participant.members?.[index];
  if (!member) return;
  const performs = !member.performs;
  try {
    await invoke("update_performs", { athleteTeamId: Number(member.id), performs });
  } catch (error) {
    console.error("update_performs", error);
    return;
  }
  store().setValue(side, (current) => ({
    participant: { ...current.participant, members: (current.participant.members ?? []).map((entry) => (entry.id === member.id ? { ...entry, performs } : entry)) },
  }));
  await sendStoreSideToDevices(side, panelConfig.use.getState().juryCount);
}

export async function declareWinner(side: Side): Promise<void> {
  const winner = store()[side].bracketId;
  const loser = store()[otherSide(side)].bracketId;
  let match: { id: string };
  try {
    match = await invoke<{ id: string }>("update_kata_status", { bracketId: winner, status: "winner" });
  } catch (error) {
    console.error("update_kata_status", error);
    return;
  }
  store().setValue(side, () => ({ status: "winner" }));
  store().setValue(otherSide(side), () => ({ status: "loser" }));
  postKataResult(match.id, winner, loser);
}

export async function cancelResult(matchId: string): Promise<void> {
  try {
    await invoke("cancel_kata_status", { bracketId: matchId });
  } catch (error) {
    console.error("cancel_kata_status", error);
    return;
  }
  store().setValue("aka", () => ({ status: null }));
  store().setValue("ao", () => ({ status: null }));
  deleteKataResult(matchId);
}
