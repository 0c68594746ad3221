// What the jury devices are told about a side. Each device shows one side: its colour, the
// performer, the kata, its own current score and whether it is locked. The commands put the messages
// on the jury feed; the devices are told one after the other, jury 1 first.

import { invoke } from "../../../platform";
import { kataMatch } from "../../../stores";
import type { Side } from "../../../api/rules";
import type { KataBracketInformation } from "../record";
import { ALL_SEATS, loadPanels, seatsOf, sidePanels, storeParticipant, type JuryPanel } from "./juryPanels";

// One device not reached (a refused panel) leaves the others to be told.
async function initPanels(panels: readonly JuryPanel[]): Promise<void> {
  for (const data of panels) {
    try {
      await invoke("init_jury_panel", { data });
    } catch (error) {
      console.error("init_jury_panel", data.jury, error);
    }
  }
}

/** Load: every device is set to AKA from the stored record, the kata included. */
export function sendLoadedSideToDevices(info: KataBracketInformation): Promise<void> {
  return initPanels(loadPanels(info.bracket.aka, info.event_class.category));
}

/**
 * A side as the store holds it now, to devices 1 to `juries`, without the kata: after "Activate"
 * (all seven devices) and after a team's performers changed (the devices in use).
 */
export function sendStoreSideToDevices(side: Side, juries: number): Promise<void> {
  const state = kataMatch.use.getState();
  return initPanels(sidePanels(state[side], side, storeParticipant(state[side], state.type), juries >= ALL_SEATS.length ? ALL_SEATS : seatsOf(juries)));
}
