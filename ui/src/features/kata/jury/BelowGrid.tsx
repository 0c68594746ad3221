import type { JurySlotProps } from "./slots";

/** Under the match grid: the vote result and the tie breaker. */
export function BelowGrid(_props: JurySlotProps) {
  return null;
}
