import { Alert } from "@mantine/core";
import { useKumiteGroupMatch } from "../../stores";
import type { MatchBodyProps } from "../match/matchInfo";
import { BoutScreen } from "./BoutScreen";
import { TeamOverview } from "./TeamOverview";
import { missingTeams, type TeamMatchInformation } from "./teamMatch";

/** The team match: its overview, or the bout the operator activated. */
export function TeamKumiteBody({ info }: MatchBodyProps) {
  const active = useKumiteGroupMatch((state) => (state.active_match === null ? undefined : state.matches[state.active_match]));
  const missing = missingTeams(info as TeamMatchInformation);
  return (
    <>
      {(missing.aka || missing.ao) && (
        <Alert color="yellow" mx="md" role="alert" title="A team of this match is not known yet">
          {missing.aka ? "AKA" : "AO"}
          {missing.aka && missing.ao ? " and AO wait" : " waits"} for the winner of an earlier match. Bouts can be added once both teams are
          there.
        </Alert>
      )}
      {active ? <BoutScreen bout={active} /> : <TeamOverview missing={missing} />}
    </>
  );
}
