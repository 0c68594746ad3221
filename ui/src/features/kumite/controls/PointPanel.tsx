import { Box, Button, Group, Stack } from "@mantine/core";
import type { Side } from "../../../api";
import { useCompactMatch } from "../../match/compactMatch";
import { POINT_KINDS, newestOfKind, type PointKind, type PointRecord } from "../rules";
import { BigScore } from "./BigScore";
import { rowDirection } from "./layout";

export interface PointPanelProps<R extends PointRecord> {
  side: Side;
  score: number | string | null | undefined;
  /** The side's records, newest first. */
  scores: readonly R[];
  mirrored: boolean;
  onAdd: (kind: PointKind) => void;
  /** The newest record of the kind whose remove button was pressed. */
  onRemove: (record: R, kind: PointKind) => void;
}

/** The three point buttons with their remove buttons, and the side's total beside them. */
export function PointPanel<R extends PointRecord>({ side, score, scores, mirrored, onAdd, onRemove }: PointPanelProps<R>) {
  const compact = useCompactMatch();
  return (
    <Group gap="lg" wrap="nowrap" justify="space-between" style={{ flexDirection: rowDirection(mirrored) }}>
      <Stack gap="xs">
        {POINT_KINDS.map((kind) => {
          const newest = newestOfKind(scores, kind.kind);
          return (
            <Group key={kind.kind} gap="xs" wrap="nowrap" style={{ flexDirection: rowDirection(mirrored) }}>
              <Button size={compact ? "lg" : "xl"} w="10rem" fz="lg" color="quor-primary.9" onClick={() => onAdd(kind)}>
                {kind.label}
              </Button>
              <Button
                size="compact-md"
                color="red"
                disabled={newest === undefined}
                aria-label={`${side} ${kind.removeLabel}`}
                onClick={() => newest && onRemove(newest, kind)}
              >
                {kind.removeLabel}
              </Button>
            </Group>
          );
        })}
      </Stack>
      <Box style={{ flex: 1 }}>
        <BigScore score={score} label={`${side} score`} />
      </Box>
    </Group>
  );
}
