import type { KataMatchData, KataSide } from "../../../stores";
import { teamParticipantName } from "../sides";

// What the jury devices are told to show: one panel per jury with the side's colour, participant,
// kata, that jury's score in tenths and whether it is locked.

export type Color = "aka" | "ao";

export type Participant =
  | { type: "SingleParticipant"; name: string; contingent: string; school: string }
  | { type: "TeamParticipant"; name: string; members: string[] };

export interface JuryPanel {
  score: number;
  jury: number;
  color: Color;
  participant: Participant;
  locked: boolean;
  kata?: string;
}

/** Every seat the devices have, whatever the panel's size: a device of an unused seat shows the side too. */
export const ALL_SEATS = [1, 2, 3, 4, 5, 6, 7] as const;

/** A device's starting score when its jury has none: the middle of the usual range. */
export const DEFAULT_DEVICE_SCORE = 70;

const text = (value: string | null | undefined) => value ?? "";

// The parts of a loaded match that the first panels are built from.
export interface LoadedMember {
  athlete_name?: string | null;
  performs?: boolean | null;
}
export interface LoadedSide {
  kata?: string | null;
  athlete_name?: string | null;
  athlete_contingent?: string | null;
  athlete_school?: string | null;
  scores?: { jury: number; tech?: number | null; locked: boolean }[] | null;
  team?: { name: string; contingent_name: string; members: LoadedMember[] } | null;
}

function loadedParticipant(side: LoadedSide, category: string): Participant {
  if (category === "group") {
    const team = side.team;
    return {
      type: "TeamParticipant",
      // Named as the store names it, so that a device shows the same name after "Activate" or a
      // reload. A team side not decided yet names nobody; the device shows the colour and waits.
      name: team ? teamParticipantName(team) : "",
      members: (team?.members ?? []).filter((m) => m.performs).map((m) => text(m.athlete_name)),
    };
  }
  return {
    type: "SingleParticipant",
    name: text(side.athlete_name),
    contingent: text(side.athlete_contingent),
    school: text(side.athlete_school),
  };
}

/** The panels sent when a match is loaded: the AKA side as stored, to every seat, with its kata. */
export function loadPanels(aka: LoadedSide, category: string): JuryPanel[] {
  const participant = loadedParticipant(aka, category);
  return ALL_SEATS.map((jury) => {
    const stored = aka.scores?.find((score) => score.jury === jury);
    return {
      color: "aka",
      jury,
      locked: stored?.locked ?? false,
      kata: text(aka.kata),
      participant,
      score: stored ? Math.round((stored.tech ?? 0) * 10) : DEFAULT_DEVICE_SCORE,
    };
  });
}

/** The participant as the store holds it, in the form the devices read. */
export function storeParticipant(side: KataSide, type: KataMatchData["type"], members = side.participant.members ?? []): Participant {
  const { participant } = side;
  if (type === "single") {
    return { type: "SingleParticipant", name: participant.name, contingent: participant.contingent, school: participant.school };
  }
  return { type: "TeamParticipant", name: participant.name, members: members.filter((m) => m.performs).map((m) => m.name) };
}

/** The side from the store to the given seats, without kata (a device keeps the one it has). */
export function sidePanels(side: KataSide, color: Color, participant: Participant, seats: readonly number[]): JuryPanel[] {
  return seats.map((jury) => {
    const seat = side.scores[jury - 1];
    return { color, jury, participant, score: seat?.value ?? DEFAULT_DEVICE_SCORE, locked: seat?.locked ?? false };
  });
}

export const seatsOf = (juryCount: number) => ALL_SEATS.filter((jury) => jury <= juryCount);
