import { memo, useState, type CSSProperties, type ReactNode } from "react";
import { ActionIcon, Box, Button, Group, Popover, SimpleGrid, Stack, Text, UnstyledButton } from "@mantine/core";
import { IconChevronDown } from "@tabler/icons-react";
import { heldNumber, type Penalty, type Side } from "../../../api";
import { useCompactMatch } from "../../match/compactMatch";
import { SIDE_COLOURS } from "../../scoreboard/colours";
import {
  DECISIONS,
  PENALTY_LEVELS,
  POINT_KINDS,
  decidedLine,
  newestOfKind,
  penaltyLit,
  penaltySent,
  type Decision,
  type PointKind,
  type PointRecord,
} from "../rules";
import "./decisionButtons.css";

/** A match screen's three columns, 2 : 1 : 2 whatever they hold (the match clock fits its column). */
export const MATCH_COLUMNS: CSSProperties = {
  display: "grid",
  gridTemplateColumns: "minmax(0, 2fr) minmax(0, 1fr) minmax(0, 2fr)",
  gap: "var(--mantine-spacing-md)",
  alignItems: "start",
};

// The controls of one side of a kumite match or bout. They take plain values and callbacks and know
// no store, so the single match and the team bouts draw the same buttons. The rows of buttons are
// drawn again only when what they are handed changes: a point pressed redraws its own panel, not
// the side's marks, penalties and decisions as well.

/** A mark or ladder button: shade 7 of the primary colour while on, shade 9 while off. */
const shade = (on: boolean) => (on ? "quor-primary.7" : "quor-primary.9");

/** The right-hand card runs its rows right to left: buttons at the outer edge, totals inward. */
const rowDirection = (mirrored: boolean) => (mirrored ? "row-reverse" : "row");

const BigScore = ({ score, label }: { score: number | string | null | undefined; label: string }) => (
  <Text fz="7rem" fw={700} lh={1} ta="center" aria-label={label}>
    {heldNumber(score)}
  </Text>
);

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

export type Mark = "sensu" | "vr" | "knockout";

export interface MarkButtonsProps {
  marks: Record<Mark, boolean>;
  useVr: boolean;
  mirrored: boolean;
  onToggle: (mark: Mark) => void;
}

const MARKS: readonly { mark: Mark; label: string }[] = [
  { mark: "sensu", label: "Sensu" },
  { mark: "vr", label: "VR" },
  { mark: "knockout", label: "Knockout" },
];

/** "Sensu", "VR" (only when video review is used) and "Knockout", lit while their mark is on. */
export const MarkButtons = memo(function MarkButtons({ marks, useVr, mirrored, onToggle }: MarkButtonsProps) {
  return (
    <Group gap="xs" grow wrap="nowrap" style={{ flexDirection: rowDirection(mirrored) }}>
      {MARKS.filter(({ mark }) => useVr || mark !== "vr").map(({ mark, label }) => (
        <Button key={mark} size="lg" px="xs" color={shade(marks[mark])} aria-pressed={marks[mark]} onClick={() => onToggle(mark)}>
          {label}
        </Button>
      ))}
    </Group>
  );
});

/** "Allow VR" / "Disallow VR": the side's video-review allowance. */
export function VrAllowanceButton({ allowVr, mirrored, onToggle }: { allowVr: boolean; mirrored: boolean; onToggle: () => void }) {
  return (
    <Group justify={mirrored ? "flex-end" : "flex-start"}>
      <Button variant="light" onClick={onToggle}>
        {allowVr ? "Disallow" : "Allow"} VR
      </Button>
    </Group>
  );
}

/** The five penalty buttons; a press hands over the level to send (null clears). */
export const PenaltyLadder = memo(function PenaltyLadder({ penalty, onPress }: { penalty: Penalty | null; onPress: (level: Penalty | null) => void }) {
  return (
    <SimpleGrid cols={5} spacing="xs">
      {PENALTY_LEVELS.map((level) => (
        <Button key={level} size="lg" px="xs" color={shade(penaltyLit(penalty, level))} aria-pressed={penaltyLit(penalty, level)} onClick={() => onPress(penaltySent(penalty, level))}>
          {level.toUpperCase()}
        </Button>
      ))}
    </SimpleGrid>
  );
});

/** "Winner", "Hantai", "Shikkaku", "Kikken": two columns, four on a card of 42rem or more. */
export const DecisionButtons = memo(function DecisionButtons({ onDecide }: { onDecide: (status: Decision) => void }) {
  const compact = useCompactMatch();
  return (
    <Box className="decision-buttons-frame" mt={compact ? "md" : "xl"}>
      <div className="decision-buttons">
        {DECISIONS.map((decision) => (
          <Button key={decision.status} size="lg" color={decision.color} onClick={() => onDecide(decision.status)}>
            {decision.label}
          </Button>
        ))}
      </div>
    </Box>
  );
});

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

export interface SideCardProps {
  side: Side;
  name: string;
  contingent: string;
  school: string;
  /** The school under the name in the name box itself (a team bout's athlete), not only in the pop-over. */
  schoolInBox?: boolean;
  /** The match shown, where the card is kept from one match to the next: an open pop-over is that match's. */
  matchKey?: string;
  mirrored: boolean;
  children: ReactNode;
}

/**
 * The side's card: dark red or blue, the name box at its top, the side's controls below. The name
 * keeps to one line, cut with an ellipsis when it must (the whole name is its tooltip): a name that
 * wrapped would push one card's buttons below the other's. Each name takes its own direction, so a
 * right-to-left name is cut at its end, never at its first word.
 */
export function SideCard({ side, name, contingent, school, schoolInBox = false, matchKey, mirrored, children }: SideCardProps) {
  const compact = useCompactMatch();
  return (
    <Stack gap={compact ? "xs" : "md"} p="md" bg={SIDE_COLOURS[side].card} style={{ borderRadius: 8 }} aria-label={`${side} card`}>
      <Popover key={matchKey} withArrow shadow="md" position="bottom">
        <Popover.Target>
          <UnstyledButton aria-label={`${side} athlete`}>
            <Group wrap="nowrap" justify="space-between" style={{ flexDirection: rowDirection(mirrored) }}>
              <Text fw={800} fz="xl">
                {side.toUpperCase()}
              </Text>
              <Box style={{ flex: 1, minWidth: 0 }} ta="center">
                <Text dir="auto" fw={700} fz="xl" truncate="end" title={name}>
                  {name}
                </Text>
                {schoolInBox && (
                  <Text dir="auto" size="sm" truncate="end" title={school}>
                    {school}
                  </Text>
                )}
              </Box>
              <ActionIcon component="span" variant="subtle" size="sm" color="gray">
                <IconChevronDown size={14} />
              </ActionIcon>
            </Group>
          </UnstyledButton>
        </Popover.Target>
        <Popover.Dropdown>
          <Text dir="auto" fw={700}>
            {contingent}
          </Text>
          <Text dir="auto">{school}</Text>
        </Popover.Dropdown>
      </Popover>
      {children}
    </Stack>
  );
}

/** "Cancel Result", asking "Are you sure?" in a pop-over whose "Yes" cancels. */
export function CancelResultButton({ onConfirm }: { onConfirm: () => void }) {
  const [opened, setOpened] = useState(false);
  return (
    <Popover opened={opened} onChange={setOpened} withArrow shadow="md">
      <Popover.Target>
        <Button size="lg" color="red" fullWidth onClick={() => setOpened((open) => !open)}>
          Cancel Result
        </Button>
      </Popover.Target>
      <Popover.Dropdown>
        <Stack gap="xs" align="center">
          <Text size="sm">Are you sure?</Text>
          <Button
            size="compact-sm"
            color="red"
            onClick={() => {
              setOpened(false);
              onConfirm();
            }}
          >
            Yes
          </Button>
        </Stack>
      </Popover.Dropdown>
    </Popover>
  );
}
