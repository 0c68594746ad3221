import { Stack, Text } from "@mantine/core";
import type { Side } from "../../../api";
import { decidedLine } from "../rules";
import { BigScore } from "./BigScore";

/** A decided side: "WINNER" or a blank line, then its score. Nothing else. */
export function DecidedView({ side, status, score }: { side: Side; status: string; score: number | string | null | undefined }) {
  return (
    <Stack gap={0} align="center" aria-label={`${side} result`}>
      <Text fz="3rem" fw={800} lh={1.2} h="3.6rem">
        {decidedLine(status)}
      </Text>
      <BigScore score={score} label={`${side} score`} />
    </Stack>
  );
}
