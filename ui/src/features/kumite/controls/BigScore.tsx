import { Text } from "@mantine/core";
import { heldNumber } from "../../../api";

/** A side's total, in the large figures both the fighting and the decided card show. */
export const BigScore = ({ score, label }: { score: number | string | null | undefined; label: string }) => (
  <Text fz="7rem" fw={700} lh={1} ta="center" aria-label={label}>
    {heldNumber(score)}
  </Text>
);
