import { useEffect, useRef } from "react";
import { useShallow } from "zustand/react/shallow";
import { usePanelMeta } from "../../../stores";
import { penaltyRose } from "../rules";
import { playSound } from "../sound";

/**
 * "added-score.wav" when the score rises and "given-penalty.wav" when the penalty moves up, each
 * when its switch is on. The first values are the ones shown when the side is first drawn for its
 * match (`matchKey`): another match's values are no earlier state of this one, so a change of match
 * plays nothing, however its score compares with the last one's.
 */
export function useSignalSounds(score: number, penalty: string | null, matchKey: string): void {
  const { addingScore, addingWarning } = usePanelMeta(
    useShallow((s) => ({ addingScore: s.sounds?.addingScore ?? false, addingWarning: s.sounds?.addingWarning ?? false })),
  );
  const last = useRef({ score, penalty, matchKey });
  useEffect(() => {
    const before = last.current;
    last.current = { score, penalty, matchKey };
    if (before.matchKey !== matchKey) return;
    if (addingScore && score > before.score) playSound("added-score.wav");
    if (addingWarning && penaltyRose(before.penalty, penalty)) playSound("given-penalty.wav");
    // Only the values' own changes count: a switch turned on later plays nothing by itself.
  }, [score, penalty, matchKey]);
}
