// A team kumite match as the operator window holds it: the store filled from the loaded answer,
// a new bout as "Add Bout" makes it and the record the database and the service take for it, and
// the sums the overview shows.

import type { BoutBody, Penalty, Side } from "../../api";
import { heldNumber } from "../../api";
import type { Bout, BoutSide, KumiteGroupMatchData, TeamMember, TeamSide } from "../../stores";
import type { BracketInformation } from "../match/matchInfo";

/** A point as the side commands answer it. */
export interface SideScore {
  id: string;
  kumite_group_side_id?: string;
  time: number | null;
  score: string;
  created_at?: string | null;
}

interface AnsweredMember {
  id: number;
  athlete_id?: number | null;
  athlete_name?: string | null;
  athlete_school?: string | null;
}

interface AnsweredTeam {
  contingent_id?: number | null;
  contingent_name?: string | null;
  name?: string | null;
  members?: AnsweredMember[] | null;
}

interface AnsweredSide {
  athlete_team_id?: number | null;
  athlete_team?: { athlete_id?: number | null; athlete_name?: string | null; athlete_school?: string | null } | null;
  status?: string | null;
  c1?: Penalty | null;
  score?: number | null;
  scores?: SideScore[] | null;
}

interface AnsweredBout {
  id?: string | null;
  match_num?: number | null;
  lft_side_id?: string | null;
  lft_side?: AnsweredSide | null;
  rgt_side_id?: string | null;
  rgt_side?: AnsweredSide | null;
}

interface AnsweredTeamNode {
  id?: string | null;
  team_id?: number | null;
  score?: number | null;
  status?: string | null;
  vr_status?: boolean | null;
  team?: AnsweredTeam | null;
}

/** The answer of the team match's information command, as far as this view reads it. */
export interface TeamMatchInformation extends BracketInformation {
  bracket: BracketInformation["bracket"] & { matches?: AnsweredBout[] | null; aka: AnsweredTeamNode & { id: string }; ao: AnsweredTeamNode & { id: string } };
}

function boutSide(sideId: string | null | undefined, side: AnsweredSide | null | undefined, team: AnsweredTeam | null | undefined): BoutSide {
  return {
    sideId: sideId ?? "",
    score: side?.score ?? 0,
    scores: side?.scores ?? [],
    participant: {
      id: side?.athlete_team_id ?? 0,
      athlete_id: side?.athlete_team?.athlete_id ?? 0,
      name: side?.athlete_team?.athlete_name ?? "",
      contingent: team?.contingent_name ?? "",
      school: side?.athlete_team?.athlete_school ?? "",
    },
    vr: false,
    sensu: false,
    knockout: false,
    status: side?.status ?? null,
    penalty: side?.c1 ?? null,
  };
}

function teamSide(node: AnsweredTeamNode): TeamSide {
  const team = node.team ?? null;
  return {
    bracketId: node.id ?? "",
    score: node.score ?? 0,
    participant: {
      id: node.team_id ?? 0,
      contingentId: team?.contingent_id ?? 0,
      name: team ? `${team.contingent_name ?? ""} (${team.name ?? ""})` : "",
      members: (team?.members ?? []).map((member) => ({
        id: member.id,
        athlete_id: member.athlete_id ?? 0,
        name: member.athlete_name ?? "",
        school: member.athlete_school ?? "",
      })),
    },
    status: node.status ?? null,
    allowVr: node.vr_status ?? true,
  };
}

/** The whole store for a loaded team match, shown from its overview. */
export function teamMatchOf(info: TeamMatchInformation): KumiteGroupMatchData {
  const { aka, ao } = info.bracket;
  return {
    bracketId: info.bracket.id,
    active_match: null,
    allowVr: aka.vr_status ?? true,
    aka: teamSide(aka),
    ao: teamSide(ao),
    matches: (info.bracket.matches ?? []).map((bout) => ({
      id: bout.id ?? "",
      match_num: bout.match_num ?? 0,
      aka: boutSide(bout.lft_side_id, bout.lft_side, aka.team),
      ao: boutSide(bout.rgt_side_id, bout.rgt_side, ao.team),
    })),
  };
}

/** Whether a side of the match still waits for its team (an earlier match without a winner). */
export const missingTeams = (info: TeamMatchInformation): Record<Side, boolean> => ({ aka: !info.bracket.aka.team, ao: !info.bracket.ao.team });

/** A team's points over all its bouts. */
export const teamPoints = (matches: readonly Bout[], side: Side): number => matches.reduce((sum, bout) => sum + heldNumber(bout[side].score), 0);

/**
 * The next bout of the match between the chosen members; every id is a new one from `newId`. The
 * side names no contingent: the team it fights for does.
 */
export function newBout(count: number, choices: Record<Side, TeamMember>, newId: () => string): Bout {
  const side = (member: TeamMember): BoutSide => ({
    sideId: newId(),
    knockout: false,
    penalty: null,
    score: 0,
    vr: false,
    sensu: false,
    status: null,
    scores: [],
    participant: { id: Number(member.id), athlete_id: member.athlete_id, name: member.name, contingent: "", school: member.school },
  });
  return { id: newId(), match_num: count + 1, aka: side(choices.aka), ao: side(choices.ao) };
}

/** The side record of a new bout: the athlete is named by its team row only; the rest is empty. */
function sideRecord(side: BoutSide) {
  return {
    athlete_team: { id: 0, athlete_id: 0, athlete_name: "", athlete_nickname: "", athlete_school: "", performs: false, team_id: 0 },
    id: side.sideId,
    athlete_team_id: side.participant.id,
    c1: null,
    c2: null,
    scores: [],
    status: null,
    score: 0,
    created_at: null,
    updated_at: null,
  };
}

/** What the database and the service take for a new bout of the match node. */
export function boutRecord(bout: Bout, matchNodeId: string): BoutBody & { created_at: null; updated_at: null } {
  return {
    id: bout.id,
    kumite_group_bracket_id: matchNodeId,
    match_num: bout.match_num,
    lft_side_id: bout.aka.sideId,
    lft_side: sideRecord(bout.aka),
    rgt_side_id: bout.ao.sideId,
    rgt_side: sideRecord(bout.ao),
    created_at: null,
    updated_at: null,
  };
}
