// How a loaded kata match becomes the "kataMatch" store that the scoreboard, the stream pages and
// the jury relay read. Pure: the load step and the tests share it.

import { JURY_SEATS, type KataMatchData, type KataNextEntry, type KataParticipant, type KataScoringMode, type KataSide } from "../../stores";
import type { KataBracketInformation, KataSideNode } from "./record";

const SCORING_MODES: readonly string[] = ["number", "vote", "flag"];

const hasAthlete = (side: KataSideNode) => side.athlete_id !== null && side.athlete_id !== undefined;

/** A side's seven jury seats from its stored score rows; a seat without a row is empty. */
export function scoreSeats(side: KataSideNode): KataSide["scores"] {
  return Array.from({ length: JURY_SEATS }, (_, seat) => {
    const row = side.scores?.find((score) => score.jury === seat + 1);
    // Points travel as whole tenths; rounding keeps 7.2 from becoming 72.00000000000001.
    return row ? { id: row.id, locked: row.locked, value: Math.round((row.tech ?? 0) * 10) } : { id: null, locked: false, value: null };
  });
}

/** A team as the store and the jury devices name it: its contingent, then the team in brackets. */
export const teamParticipantName = (team: { contingent_name: string; name: string }) => `${team.contingent_name} [${team.name}]`;

/**
 * The participant of a side. AO lists the whole team so the operator can pick who performs; AKA
 * starts with its performers only, the ones its devices are told about at load.
 */
export function participantOf(side: KataSideNode, isAka: boolean): KataParticipant {
  const { team } = side;
  if (!team) {
    // An empty member list and no contingent, so that a team shown before leaves neither its
    // members nor its logo behind (a team side still waiting for its team is drawn this way too).
    return {
      id: side.athlete_id ?? 0,
      name: side.athlete_name ?? "",
      contingent: side.athlete_contingent ?? "",
      school: side.athlete_school ?? "",
      contingent_id: null,
      members: [],
    };
  }
  const members = team.members
    .filter((member) => !isAka || member.performs === true)
    .map((member) => ({ id: member.id, name: member.athlete_name, performs: member.performs ?? false, school: member.athlete_school ?? "" }));
  // Contingent and school are not named for a team: the store's merge keeps what they held.
  return { name: teamParticipantName(team), contingent_id: team.contingent_id, members } as KataParticipant;
}

export function sideObject(side: KataSideNode, isAka: boolean): KataSide {
  return {
    bracketId: side.id,
    total_score: side.total_score ?? null,
    totalScore: side.total_score ?? null,
    kata: side.kata ?? null,
    status: side.status ?? null,
    scores: scoreSeats(side),
    participant: participantOf(side, isAka),
  };
}

function nextEntry(side: KataSideNode): KataNextEntry {
  const { team } = side;
  return {
    id: "",
    name: team ? team.name : (side.athlete_name ?? ""),
    contingent: side.athlete_contingent ?? "",
    school: side.athlete_school ?? "",
    members: team
      ? team.members.map((member) => ({ id: 0, name: member.athlete_name, contingent: "", school: "", performs: member.performs ?? false }))
      : [],
  };
}

/** The whole store as a load writes it; `current` is what the store holds now. */
export function reloadedKataMatch(
  info: KataBracketInformation,
  current: { scoringMode: KataScoringMode },
  juryCount: number | null | undefined,
): Partial<KataMatchData> {
  const mode = info.bracket.scoring_mode;
  return {
    matchId: info.bracket.id,
    eventTitle: info.event?.name ?? "",
    showBoth: false,
    showScore: false,
    juryCount: juryCount ?? JURY_SEATS,
    type: info.event_class.category === "single" ? "single" : "team",
    active: "aka",
    // A node that never had a mode chosen keeps the operator's last one; an unknown text too.
    scoringMode: mode && SCORING_MODES.includes(mode) ? (mode as KataScoringMode) : current.scoringMode,
    aka: sideObject(info.bracket.aka, true),
    ao: sideObject(info.bracket.ao, false),
    nextMatches: info.upcomings.map((match) => ({ ao: nextEntry(match.ao), aka: nextEntry(match.aka) })),
  };
}

/** Whether both sides hold their performer: a team in a team class, an athlete in a single one. */
export function bothSidesFilled(info: KataBracketInformation): boolean {
  const { aka, ao } = info.bracket;
  if (info.event_class.category === "group") return Boolean(aka.team) && Boolean(ao.team);
  if (info.event_class.category === "single") return hasAthlete(aka) && hasAthlete(ao);
  return false;
}

/**
 * Which way-back buttons the notice shows: a side without an athlete. Team sides never carry one,
 * so a team class offers both.
 */
export function emptyKataSides(info: KataBracketInformation): { aka: boolean; ao: boolean } {
  if (bothSidesFilled(info)) return { aka: false, ao: false };
  return { aka: !hasAthlete(info.bracket.aka), ao: !hasAthlete(info.bracket.ao) };
}

/** At most this many members of a team perform one kata. */
export const MAX_PERFORMERS = 3;

/** Whether a member's button may be pressed: switching off always, switching on below the limit. */
export function canSwitchMember(members: readonly { performs?: boolean }[], index: number): boolean {
  if (members[index]?.performs === true) return true;
  return members.filter((member) => member.performs === true).length < MAX_PERFORMERS;
}

/** What one half of an Upcoming card shows for a side. */
export type UpcomingHalf = { pending: string } | { title: string; lines: string[] };

export function upcomingHalf(side: KataSideNode, teamClass: boolean): UpcomingHalf {
  if (teamClass && side.team) {
    return { title: `${side.team.contingent_name} (${side.team.name})`, lines: side.team.members.map((member) => member.athlete_name) };
  }
  if (!teamClass && hasAthlete(side)) {
    return { title: side.athlete_name ?? "", lines: [side.athlete_contingent ?? "", side.athlete_school ?? ""] };
  }
  return { pending: `Winner of match ${side.match_num ?? ""}` };
}
