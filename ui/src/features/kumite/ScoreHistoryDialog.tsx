import { ActionIcon, Box, Group, Modal, SimpleGrid, Stack, Text } from "@mantine/core";
import { IconTrash } from "@tabler/icons-react";
import type { Side } from "../../api";
import { formatMinutesSeconds } from "../../components/timerDisplay";
import { ConfirmAction } from "../match/ConfirmAction";
import { SIDE_COLOURS } from "../scoreboard/colours";
import type { PointRecord } from "./rules";

export interface ScoreHistoryDialogProps<R extends PointRecord> {
  opened: boolean;
  onClose: () => void;
  records: Record<Side, readonly R[]>;
  /** The operator window's orientation: true puts the AO column first. */
  orientation: boolean;
  /** Called after the operator confirmed the bin of a record. */
  onRemove: (side: Side, record: R) => void;
}

/** Both sides' points with their match time, each with a bin that takes the point back. */
export function ScoreHistoryDialog<R extends PointRecord>({ opened, onClose, records, orientation, onRemove }: ScoreHistoryDialogProps<R>) {
  const sides: Side[] = orientation ? ["ao", "aka"] : ["aka", "ao"];
  return (
    <Modal opened={opened} onClose={onClose} title="Score History" size="xl" centered>
      <SimpleGrid cols={2} spacing="md">
        {sides.map((side) => (
          <Stack key={side} gap="xs" p="sm" bg={SIDE_COLOURS[side].card} style={{ borderRadius: 8 }} aria-label={`${side} history`}>
            <Text fw={800} ta="center">
              {side.toUpperCase()}
            </Text>
            {records[side].length === 0 ? (
              <Text ta="center">No score</Text>
            ) : (
              records[side].map((record) => (
                <Group key={record.id} justify="space-between" wrap="nowrap" aria-label={`${side} point`}>
                  <Text fw={700}>{record.score.toUpperCase()}</Text>
                  <Text ff="monospace">{formatMinutesSeconds(record.time ?? 0)}</Text>
                  <Box>
                    <ConfirmAction
                      trigger={
                        <ActionIcon color="red" radius="xl" aria-label={`Remove ${record.score}`}>
                          <IconTrash size={16} />
                        </ActionIcon>
                      }
                      onConfirm={() => onRemove(side, record)}
                    />
                  </Box>
                </Group>
              ))
            )}
          </Stack>
        ))}
      </SimpleGrid>
    </Modal>
  );
}
