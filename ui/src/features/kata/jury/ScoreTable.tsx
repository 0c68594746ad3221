import { useEffect, useRef, useState } from "react";
import { ActionIcon, Stack, Table, Text } from "@mantine/core";
import { IconEdit, IconLock, IconLockOpen, IconTrash } from "@tabler/icons-react";
import type { Side } from "../../../api";
import { invoke, listen } from "../../../platform";
import { useConfig, useKataMatch } from "../../../stores";
import { EditScoreDialog } from "./EditScoreDialog";
import { deleteScore, storedDeviceScore, toggleLock, type StoredDeviceScore } from "./juryActions";
import { cellMarks, tenthsText } from "./scoring";

// Marks for measuring the jury road: a device's score has reached the table; a seat's new value has
// been drawn. Only the newest of each is kept.
const RECEIVED_MARK = "jury-score-received";
const PAINTED_MARK = "jury-score-painted";

// How many score tables listen now. The desk takes a device's score only while one does: a score
// stored while none listens would reach no table, and the seat would show nothing of it.
let listening = 0;

function countListening(change: 1 | -1) {
  listening += change;
  if (listening === (change === 1 ? 1 : 0))
    invoke("set_scoring_ready", { ready: change === 1 }).catch((error: unknown) => console.error("telling the desk the tables listen", error));
}

/**
 * Device scores the desk has stored. Every table listens; the table of the side the score's panel
 * named takes it, active or not: the desk stored it for that side's performer. The listener stays
 * registered across changes of the active side, so no stored score finds no table.
 */
function useDeviceScores(side: Side) {
  useEffect(() => {
    let stop: (() => void) | null = null;
    let stopped = false;
    listen<StoredDeviceScore>("jury-score-stored", ({ payload }) => {
      if (payload.side !== side) return;
      performance.clearMarks(RECEIVED_MARK);
      performance.mark(RECEIVED_MARK, { detail: { side, jury: payload.jury, score: payload.score } });
      storedDeviceScore(payload);
    })
      .then((unlisten) => {
        if (stopped) return unlisten();
        stop = unlisten;
        countListening(1);
      })
      .catch((error) => console.error("listening to the jury devices failed", error));
    return () => {
      stopped = true;
      if (stop) countListening(-1);
      stop?.();
    };
  }, [side]);
}

/** Marks, after the next frame, each seat whose value changed. */
function usePaintedMarks(side: Side, values: (number | null)[]) {
  const before = useRef(values);
  useEffect(() => {
    const changed = values.flatMap((value, index) => (value !== before.current[index] ? [{ jury: index + 1, value }] : []));
    before.current = values;
    if (changed.length === 0) return;
    const frame = requestAnimationFrame(() => {
      performance.clearMarks(PAINTED_MARK);
      for (const detail of changed) performance.mark(PAINTED_MARK, { detail: { side, ...detail } });
    });
    return () => cancelAnimationFrame(frame);
  }, [side, values]);
}

const CELL_STYLE = {
  struck: { textDecoration: "line-through", opacity: 0.6 },
  counted: { fontWeight: 700, color: "var(--quor-primary-text)" },
  plain: {},
} as const;

/** One column per jury: delete, edit and lock, then the value in points. */
export function ScoreTable({ side }: { side: Side }) {
  const juryCount = useConfig((s) => s.juryCount);
  const scores = useKataMatch((s) => s[side].scores);
  const numberMode = useKataMatch((s) => s.scoringMode === "number");
  const [editing, setEditing] = useState<number | null>(null);
  const seats = scores.slice(0, juryCount);
  const marks = numberMode ? cellMarks(scores, juryCount) : seats.map(() => "plain" as const);
  useDeviceScores(side);
  usePaintedMarks(
    side,
    seats.map((seat) => seat.value),
  );

  return (
    <>
      <Table withTableBorder withColumnBorders layout="fixed" aria-label={`${side.toUpperCase()} jury scores`} bg="dark.7">
        <Table.Thead>
          <Table.Tr>
            {seats.map((seat, index) => (
              <Table.Th key={index}>
                <Stack gap={2} align="center">
                  <ActionIcon color="red" variant="subtle" aria-label={`Delete J${index + 1}`} onClick={() => void deleteScore(side, index + 1)}>
                    <IconTrash size={18} />
                  </ActionIcon>
                  <ActionIcon variant="subtle" aria-label={`Edit J${index + 1}`} onClick={() => setEditing(index + 1)}>
                    <IconEdit size={18} />
                  </ActionIcon>
                  <ActionIcon
                    variant="subtle"
                    aria-label={`${seat.locked ? "Unlock" : "Lock"} J${index + 1}`}
                    disabled={seat.id === null}
                    onClick={() => seat.id !== null && void toggleLock(side, seat.id, !seat.locked)}
                  >
                    {seat.locked ? <IconLock size={18} /> : <IconLockOpen size={18} />}
                  </ActionIcon>
                  <Text fw={700}>J{index + 1}</Text>
                </Stack>
              </Table.Th>
            ))}
          </Table.Tr>
        </Table.Thead>
        <Table.Tbody>
          <Table.Tr>
            {seats.map((seat, index) => (
              <Table.Td key={index} ta="center" fz="xl" data-jury={index + 1} data-mark={marks[index]} style={CELL_STYLE[marks[index] ?? "plain"]}>
                {tenthsText(seat.value)}
              </Table.Td>
            ))}
          </Table.Tr>
        </Table.Tbody>
      </Table>
      {editing !== null && (
        <EditScoreDialog side={side} jury={editing} value={scores[editing - 1]?.value ?? null} onClose={() => setEditing(null)} />
      )}
    </>
  );
}
