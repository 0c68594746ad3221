import type { ComponentType } from "react";
import { Stack, Title } from "@mantine/core";
import type { MatchKind } from "../../routes/searchParams";
import type { BracketInformation } from "./matchInfo";
import { MatchTimer } from "./MatchTimer";
import { RestTimer } from "./CountdownCard";
import { KataBody } from "../kata/KataBody";
import { loadKataMatch } from "../kata/load";
import type { KataBracketInformation } from "../kata/record";
import { emptyKataSides } from "../kata/sides";

// What differs between the three kinds of match inside the operator window's frame. The frame loads
// the match, runs the load steps and draws the header, the title bar and the empty-side alert; each
// kind names its command, fills its store and draws its body.

export interface MatchBodyProps {
  info: BracketInformation;
}

export interface MatchBody {
  /** The bracket-information command, asked with {bracketId}. */
  command: string;
  Body: ComponentType<MatchBodyProps>;
  /** Fills the kind's match store from a loaded answer; the first of the load steps. */
  fillStore: (info: BracketInformation) => void;
  /** Which sides still wait for an earlier match; null for a kind that never shows the alert. */
  emptySides: (info: BracketInformation) => { aka: boolean; ao: boolean } | null;
}

const hasAthlete = (side: { athlete_id?: number | null }) => side.athlete_id !== null && side.athlete_id !== undefined;

function KumiteBody({ info }: MatchBodyProps) {
  return (
    <Stack align="center" p="md">
      <Title order={4}>Kumite match</Title>
      <MatchTimer kind="kumite" id={info.bracket.id} />
      <RestTimer />
    </Stack>
  );
}

function TeamKumiteBody() {
  return (
    <Stack align="center" p="md">
      <Title order={4}>Team kumite match</Title>
      <RestTimer />
    </Stack>
  );
}

export const MATCH_BODIES: Record<MatchKind, MatchBody> = {
  kumite: {
    command: "get_kumite_bracket_information",
    Body: KumiteBody,
    fillStore: () => undefined,
    emptySides: ({ bracket }) => ({ aka: !hasAthlete(bracket.aka), ao: !hasAthlete(bracket.ao) }),
  },
  kumite_group: {
    command: "get_kumite_group_bracket_information",
    Body: TeamKumiteBody,
    fillStore: () => undefined,
    emptySides: () => null,
  },
  kata: {
    command: "get_kata_bracket_information",
    Body: ({ info }) => <KataBody info={info as KataBracketInformation} />,
    fillStore: (info) => loadKataMatch(info as KataBracketInformation),
    emptySides: (info) => emptyKataSides(info as KataBracketInformation),
  },
};
