import type { JurySlotProps } from "./slots";

/** The choice of scoring method in the middle column. */
export function ScoringMethod(_props: JurySlotProps) {
  return null;
}
