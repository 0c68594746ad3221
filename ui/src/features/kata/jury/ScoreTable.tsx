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

// The score tables share one listener for the desk's stored scores, registered while any table is
// mounted; the desk takes a device's score only while it is. Each stored score names its side, and
// one listener for both sides leaves no moment where the desk is told "ready" by the first table while
// the other side's table does not listen yet. The listener is not taken down and set up again for a
// table that mounts while another is still there.
let tables = 0;
let listener: Promise<(() => void) | null> | null = null;
// The desk's ready flag, told in the order it changed: a late "not ready" of a listener taken down
// must never land after the "ready" of the next.
let readiness: Promise<void> = Promise.resolve();

function tellReady(ready: boolean): void {
  readiness = readiness
    .then(async () => {
      await invoke("set_scoring_ready", { ready });
    })
    .catch((error: unknown) => console.error("telling the desk the tables listen", error));
}

function startListening(): Promise<(() => void) | null> {
  const started: Promise<(() => void) | null> = listen<StoredDeviceScore>("jury-score-stored", ({ payload }) => {
    performance.clearMarks(RECEIVED_MARK);
    performance.mark(RECEIVED_MARK, { detail: { side: payload.side, jury: payload.jury, score: payload.score } });
    storedDeviceScore(payload);
  })
    .then((unlisten) => {
      // A listener taken down before it was registered tells the desk nothing.
      if (listener === started) tellReady(true);
      return unlisten;
    })
    .catch((error: unknown) => {
      console.error("listening to the jury devices failed", error);
      return null;
    });
  return started;
}

/**
 * Device scores the desk has stored, taken while any score table is mounted: the side the score's
 * panel named takes it, active or not (the desk stored it for that side's performer).
 */
function useDeviceScores() {
  useEffect(() => {
    tables += 1;
    if (tables === 1) listener = startListening();
    return () => {
      tables -= 1;
      if (tables > 0 || !listener) return;
      const stopping = listener;
      listener = null;
      // The listener goes once the desk has heard it is not ready: a score taken in between would
      // reach no table.
      tellReady(false);
      void Promise.all([stopping, readiness]).then(([unlisten]) => unlisten?.());
    };
  }, []);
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
  useDeviceScores();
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
