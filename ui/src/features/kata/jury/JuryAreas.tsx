import type { Side } from "../../../api";
import { useKataMatch } from "../../../stores";
import { FlagButtons } from "./FlagButtons";
import { ScoreTable } from "./ScoreTable";
import { tied } from "./scoring";
import { TieBreaker } from "./TieBreaker";
import { VoteResult } from "./VoteResult";

/** A side card's scoring: the score table, or the flag buttons in the flag mode. */
export function JuryScoringArea({ side }: { side: Side }) {
  const flagMode = useKataMatch((s) => s.scoringMode === "flag");
  return flagMode ? <FlagButtons side={side} /> : <ScoreTable side={side} />;
}

/** Under the match grid: the votes in the vote mode; the tie breaker while the totals tie. */
export function JuryBelowGrid() {
  const mode = useKataMatch((s) => s.scoringMode);
  const isTied = useKataMatch((s) => tied(s.aka.totalScore, s.ao.totalScore));
  return (
    <>
      {mode === "vote" && <VoteResult />}
      {mode === "number" && isTied && <TieBreaker />}
    </>
  );
}
