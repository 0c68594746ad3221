import { useKataMatch } from "../../../stores";
import { tied } from "./scoring";
import type { JuryPlaceProps } from "./places";
import { TieBreaker } from "./TieBreaker";
import { VoteResult } from "./VoteResult";

/** Under the match grid: the votes in the vote mode; the tie breaker while the totals tie. */
export function BelowGrid(_props: JuryPlaceProps) {
  const mode = useKataMatch((s) => s.scoringMode);
  const isTied = useKataMatch((s) => tied(s.aka.totalScore, s.ao.totalScore));
  return (
    <>
      {mode === "vote" && <VoteResult />}
      {mode === "number" && isTied && <TieBreaker />}
    </>
  );
}
