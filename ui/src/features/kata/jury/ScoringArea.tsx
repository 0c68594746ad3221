import { useKataMatch } from "../../../stores";
import { FlagButtons } from "./FlagButtons";
import { ScoreTable } from "./ScoreTable";
import type { JuryAreaProps } from "./places";

/** The jury scores of one side card: the score table, or the flag buttons in the flag mode. */
export function ScoringArea({ side }: JuryAreaProps) {
  const flagMode = useKataMatch((s) => s.scoringMode === "flag");
  return flagMode ? <FlagButtons side={side} /> : <ScoreTable side={side} />;
}
