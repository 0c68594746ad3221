import { Text } from "@mantine/core";
import type { JuryAreaProps } from "./slots";

/** The jury scores of one side card: the score table, or the flag buttons. */
export function ScoringArea({ side }: JuryAreaProps) {
  return <Text c="white" size="sm" aria-label={`${side} jury scores`} />;
}
