// What the operator window's frame reads of a bracket-information answer, whichever kind of match:
// the title, the moves to the neighbouring matches, the scoreboard's match lines and the sides.

import type { MatchKind } from "../../routes/searchParams";
import { poolName } from "../../components/poolName";
import type { TimerKind } from "./savedTime";

interface SideNode {
  id: string;
  athlete_id?: number | null;
  team_id?: number | null;
  team?: unknown;
}

/** What each kind of match draws its body from, inside the operator window's frame. */
export interface MatchBodyProps {
  info: BracketInformation;
}

/** The members every bracket-information answer shares. */
export interface BracketInformation {
  bracket: { id: string; match_num?: number | null; aka: SideNode; ao: SideNode };
  event_class: { id: number; name: string };
  tournament: { pool?: number | null };
  next_id?: string | null;
  prev_id?: string | null;
}

export function matchTitle(className: string, pool: number, matchNum: number | null | undefined): string {
  return `${className} - ${poolName(pool)} - Match ${matchNum ?? ""}`;
}

/** The scoreboard's lines for a loaded match, merged into the panel meta. */
export function panelMetaOf(info: BracketInformation) {
  return {
    eventClass: info.event_class.name,
    match: `Match ${info.bracket.match_num ?? ""}`,
    tournament: poolName(info.tournament.pool ?? 0),
  };
}

/** The saved-time kind of a match view; a team match's times belong to its bouts. */
export const timerKindOf = (kind: MatchKind): TimerKind => (kind === "kumite_group" ? "kumite-group" : kind);

/** The store the stream pages follow for a view: each kind its own match store. */
export const followedStoreOf = (kind: MatchKind): string =>
  kind === "kumite" ? "kumiteMatch" : kind === "kata" ? "kataMatch" : "kumiteGroupMatch";
