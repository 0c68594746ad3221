// What the jury devices are told about a side. Each device shows one side: its colour, the
// performer, the kata, its own current score and whether it is locked. The commands put the messages
// on the jury feed; the devices are told one after the other, jury 1 first.

import { invoke } from "../../../platform";
import { JURY_SEATS, kataMatch, type KataSide } from "../../../stores";
import type { Side } from "../../../api/rules";
import type { KataBracketInformation } from "../record";
import { teamParticipantName } from "../sides";

export type DeviceParticipant =
  | { type: "SingleParticipant"; name: string; contingent: string; school: string }
  | { type: "TeamParticipant"; name: string; members: string[] };

export interface JuryPanel {
  color: Side;
  jury: number;
  participant: DeviceParticipant;
  /** Tenths of a point. */
  score: number;
  locked: boolean;
  kata?: string;
}

/** A score a device shows while its jury has given none. */
export const UNSCORED = 70;

async function initPanels(panels: JuryPanel[]): Promise<void> {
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
  const aka = info.bracket.aka;
  const team = aka.team;
  const participant: DeviceParticipant =
    info.event_class.category === "group"
      ? // A team side still waiting for its team is shown without a name.
        {
          type: "TeamParticipant",
          name: team ? teamParticipantName(team) : "",
          members: (team?.members ?? []).filter((member) => member.performs === true).map((member) => member.athlete_name),
        }
      : { type: "SingleParticipant", name: aka.athlete_name ?? "", contingent: aka.athlete_contingent ?? "", school: aka.athlete_school ?? "" };
  const panels = Array.from({ length: JURY_SEATS }, (_, seat): JuryPanel => {
    const row = aka.scores?.find((score) => score.jury === seat + 1);
    return {
      color: "aka",
      jury: seat + 1,
      locked: row?.locked ?? false,
      kata: aka.kata ?? "",
      participant,
      score: row ? Math.round((row.tech ?? 0) * 10) : UNSCORED,
    };
  });
  return initPanels(panels);
}

function storeParticipant(side: KataSide, type: "single" | "team"): DeviceParticipant {
  const { participant } = side;
  if (type === "single") return { type: "SingleParticipant", name: participant.name, contingent: participant.contingent, school: participant.school };
  const members = (participant.members ?? []).filter((member) => member.performs === true).map((member) => member.name);
  return { type: "TeamParticipant", name: participant.name, members };
}

/**
 * A side as the store holds it now, to devices 1 to `juries`, without the kata: after "Activate"
 * (all seven devices) and after a team's performers changed (the devices in use).
 */
export function sendStoreSideToDevices(side: Side, juries: number): Promise<void> {
  const state = kataMatch.use.getState();
  const participant = storeParticipant(state[side], state.type);
  const panels = state[side].scores.slice(0, juries).map(
    (slot, seat): JuryPanel => ({ color: side, jury: seat + 1, participant, score: slot.value ?? UNSCORED, locked: slot.locked }),
  );
  return initPanels(panels);
}
