// What the jury devices are told about a side. Each device shows one side: its colour, the
// performer, the kata, its own current score and whether it is locked. The commands put the messages
// on the jury feed; the devices are told one after the other, jury 1 first.

import { invoke } from "../../../platform";
import { kataMatch, panelConfig } from "../../../stores";
import type { Side } from "../../../api/rules";
import type { KataBracketInformation } from "../record";
import { ALL_SEATS, loadPanels, seatsOf, sidePanels, storeParticipant, type JuryPanel } from "./juryPanels";

/**
 * What the panels score: the match node, the side node the desk stores a device's score on, and the
 * match's jury count. The desk takes no score for a panel of another match.
 */
interface PanelTarget {
  matchId: string;
  bracketId: string;
  juries: number;
}

// One device not reached (a refused panel) leaves the others to be told.
async function initPanels(panels: readonly JuryPanel[], target: PanelTarget): Promise<void> {
  for (const data of panels) {
    try {
      await invoke("init_jury_panel", { data, ...target });
    } catch (error) {
      console.error("init_jury_panel", data.jury, error);
    }
  }
}

/** Load: every device is set to AKA from the stored record, the kata included. */
export function sendLoadedSideToDevices(info: KataBracketInformation): Promise<void> {
  const target = { matchId: info.bracket.id, bracketId: info.bracket.aka.id, juries: panelConfig.use.getState().juryCount };
  return initPanels(loadPanels(info.bracket.aka, info.event_class.category), target);
}

/**
 * A side as the store holds it now, to devices 1 to `juries`, without the kata: after "Activate"
 * (all seven devices) and after a team's performers changed (the devices in use).
 */
export function sendStoreSideToDevices(side: Side, juries: number): Promise<void> {
  const state = kataMatch.use.getState();
  const target = { matchId: state.matchId, bracketId: state[side].bracketId, juries: panelConfig.use.getState().juryCount };
  return initPanels(sidePanels(state[side], side, storeParticipant(state[side], state.type), juries >= ALL_SEATS.length ? ALL_SEATS : seatsOf(juries)), target);
}
