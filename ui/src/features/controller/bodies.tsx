import type { ComponentType } from "react";
import type { Command } from "../../platform";
import type { MatchKind } from "../../routes/searchParams";
import type { BracketInformation, MatchBodyProps } from "../match/matchInfo";
import { KumiteBody, fillKumiteStore } from "../kumite/body";
import { KataBody } from "../kata/KataBody";
import { loadKataMatch } from "../kata/load";
import type { KataBracketInformation } from "../kata/record";
import { emptyKataSides } from "../kata/sides";
import { kumiteGroupMatch } from "../../stores";
import { TeamKumiteBody } from "../team-kumite/TeamKumiteBody";
import { teamMatchOf, type TeamMatchInformation } from "../team-kumite/teamMatch";

// What differs between the three kinds of match inside the operator window's frame. The frame loads
// the match, runs the load steps and draws the header, the title bar and the empty-side alert; each
// kind names its command, fills its store and draws its body.

export interface MatchBody {
  /** The bracket-information command, asked with {bracketId}. */
  command: Command;
  Body: ComponentType<MatchBodyProps>;
  /** Fills the kind's match store from a loaded answer; the first of the load steps. */
  fillStore: (info: BracketInformation) => void;
  /** Which sides still wait for an earlier match; null for a kind that never shows the alert. */
  emptySides: (info: BracketInformation) => { aka: boolean; ao: boolean } | null;
  /**
   * The body resets what it keeps of a match itself when it is handed another, so a switch between
   * two matches of its kind redraws it in place instead of mounting it anew.
   */
  redrawsInPlace?: boolean;
}

const hasAthlete = (side: { athlete_id?: number | null }) => side.athlete_id !== null && side.athlete_id !== undefined;

export const MATCH_BODIES: Record<MatchKind, MatchBody> = {
  kumite: {
    command: "get_kumite_bracket_information",
    Body: KumiteBody,
    fillStore: fillKumiteStore,
    emptySides: ({ bracket }) => ({ aka: !hasAthlete(bracket.aka), ao: !hasAthlete(bracket.ao) }),
    redrawsInPlace: true,
  },
  kumite_group: {
    command: "get_kumite_group_bracket_information",
    Body: TeamKumiteBody,
    fillStore: (info) => kumiteGroupMatch.use.getState().setValueAll(() => teamMatchOf(info as TeamMatchInformation)),
    emptySides: () => null,
  },
  kata: {
    command: "get_kata_bracket_information",
    Body: ({ info }) => <KataBody info={info as KataBracketInformation} />,
    fillStore: (info) => loadKataMatch(info as KataBracketInformation),
    emptySides: (info) => emptyKataSides(info as KataBracketInformation),
  },
};
