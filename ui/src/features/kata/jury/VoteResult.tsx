import { Box, Group, Stack, Text } from "@mantine/core";
import { useConfig, useControllerOrientation, useKataMatch } from "../../../stores";
import { useCompactMatch } from "../../match/compactMatch";
import { tenthsText, voteResult } from "./scoring";

const CIRCLE = { aka: "var(--mantine-color-red-7)", ao: "var(--mantine-color-blue-7)", none: "white" } as const;

/** Each jury's two values and its vote; the winner's box once every jury has decided. */
export function VoteResult() {
  const juryCount = useConfig((s) => s.juryCount);
  const aka = useKataMatch((s) => s.aka.scores);
  const ao = useKataMatch((s) => s.ao.scores);
  const aoOnLeft = useControllerOrientation((s) => s.orientation);
  const { columns, box } = voteResult(aka, ao, juryCount, aoOnLeft);
  // On a low screen it closes up, so that the winner's box stays above the fold.
  const compact = useCompactMatch();
  return (
    <Stack align="center" gap={compact ? "xs" : "md"} aria-label="Vote result">
      <Group gap="lg" justify="center">
        {columns.map((column) => (
          <Stack key={column.jury} gap={compact ? 2 : 4} align="center" data-jury={column.jury} data-favours={column.favours ?? "none"}>
            <Text fw={700}>J{column.jury}</Text>
            <Text c="red.6" fw={700}>{tenthsText(column.aka)}</Text>
            <Box w={24} h={24} style={{ borderRadius: "50%", background: CIRCLE[column.favours ?? "none"], border: "1px solid gray" }} />
            <Text c="blue.5" fw={700}>{tenthsText(column.ao)}</Text>
          </Stack>
        ))}
      </Group>
      {box && (
        <Box px="xl" py={compact ? 6 : "sm"} bg={box.winner === "aka" ? "red.8" : "blue.8"} style={{ borderRadius: 8 }}>
          <Text fz={28} fw={800} c="white">{box.label}</Text>
        </Box>
      )}
    </Stack>
  );
}
