import { useCallback, useLayoutEffect, useMemo, useRef, useState } from "react";
import { Box, Button, Card, Group, Stack, Text, Title } from "@mantine/core";
import type { Penalty, Side } from "../../api";
import { useConfig, useControllerOrientation, useKumiteMatch } from "../../stores";
import { MatchTimer } from "../match/MatchTimer";
import { RestTimer } from "../match/CountdownCard";
import { SIDE_COLOURS } from "../scoreboard/colours";
import { cancelResult, decide, givePoint, pressPenalty, takeBackPoint, toggleMark, toggleVrAllowance } from "./actions";
import { CancelResultButton, DecidedView, DecisionButtons, MATCH_COLUMNS, MarkButtons, PenaltyLadder, PointPanel, SideCard, VrAllowanceButton, type Mark } from "./controls";
import type { Decision } from "./rules";
import type { KumiteBracketInformation, KumiteUpcoming, ScoreHistory } from "./match";
import { ScoreHistoryDialog } from "./ScoreHistoryDialog";
import { usePointStamp } from "./usePointStamp";

/** The card standing on the right mirrors its rows. */
const isMirrored = (side: Side, orientation: boolean) => (orientation ? side === "aka" : side === "ao");

function KumiteSideCard({ info, side }: { info: KumiteBracketInformation; side: Side }) {
  const held = useKumiteMatch((state) => state[side]);
  const useVr = useConfig((state) => state.useVr);
  const orientation = useControllerOrientation((state) => state.orientation);
  const stamp = usePointStamp();
  const node = info.bracket[side];
  const mirrored = isMirrored(side, orientation);
  const scores = held.scores as ScoreHistory[];
  // Handed to the rows of buttons as the same values while they hold, so a press redraws only the
  // rows whose state it changed.
  const { sensu, vr, knockout } = held;
  const marks = useMemo(() => ({ sensu, vr, knockout }), [sensu, vr, knockout]);
  const onToggleMark = useCallback((mark: Mark) => toggleMark(side, mark), [side]);
  const onPenalty = useCallback((level: Penalty | null) => void pressPenalty(side, level), [side]);
  const onDecide = useCallback((status: Decision) => void decide(side, status), [side]);
  return (
    <SideCard
      side={side}
      matchKey={info.bracket.id}
      name={node.athlete_name ?? ""}
      contingent={node.athlete_contingent ?? ""}
      school={node.athlete_school ?? ""}
      mirrored={mirrored}
    >
      {held.status ? (
        <DecidedView side={side} status={held.status} score={held.score} />
      ) : (
        <>
          <PointPanel
            side={side}
            score={held.score}
            scores={scores}
            mirrored={mirrored}
            onAdd={(kind) => void givePoint(side, kind.kind, stamp())}
            onRemove={(record) => void takeBackPoint(side, record)}
          />
          {useVr && <VrAllowanceButton allowVr={held.allowVr} mirrored={mirrored} onToggle={() => void toggleVrAllowance(side)} />}
          <MarkButtons marks={marks} useVr={useVr} mirrored={mirrored} onToggle={onToggleMark} />
          <PenaltyLadder penalty={held.penalty} onPress={onPenalty} />
          <DecisionButtons onDecide={onDecide} />
        </>
      )}
    </SideCard>
  );
}

function MiddleColumn({ info }: { info: KumiteBracketInformation }) {
  const [historyOpen, setHistoryOpen] = useState(false);
  const orientation = useControllerOrientation((state) => state.orientation);
  const aka = useKumiteMatch((state) => state.aka);
  const ao = useKumiteMatch((state) => state.ao);
  return (
    <Stack gap="xl">
      <Card>
        <MatchTimer kind="kumite" id={info.bracket.id} />
      </Card>
      <RestTimer />
      <Button size="lg" variant="light" onClick={() => setHistoryOpen(true)}>
        Score History
      </Button>
      {info.cancelable === true && aka.status && <CancelResultButton onConfirm={() => void cancelResult(info.bracket.id)} />}
      <ScoreHistoryDialog
        opened={historyOpen}
        onClose={() => setHistoryOpen(false)}
        records={{ aka: aka.scores as ScoreHistory[], ao: ao.scores as ScoreHistory[] }}
        orientation={orientation}
        onRemove={(side, record) => void takeBackPoint(side, record)}
      />
    </Stack>
  );
}

function UpcomingBox({ child, side }: { child: KumiteUpcoming["aka"]; side: Side }) {
  const align = side === "ao" ? "right" : "left";
  return (
    <Box p="sm" bg={SIDE_COLOURS[side].card} style={{ flex: 1, borderRadius: 6 }} ta={align} aria-label={`upcoming ${side}`}>
      {child.athlete_id ? (
        <>
          <Text dir="auto" fz="lg" fw={700}>
            {child.athlete_name}
          </Text>
          <Text dir="auto" size="sm">
            {child.athlete_contingent}
          </Text>
          <Text dir="auto" size="sm">
            {child.athlete_school}
          </Text>
        </>
      ) : (
        <Text fw={700}>Winner of match {child.match_num ?? ""}</Text>
      )}
    </Box>
  );
}

/** The next matches of the pool; always ao on the left, whatever the operator's orientation. */
function Upcoming({ upcomings }: { upcomings: KumiteUpcoming[] }) {
  return (
    <Stack gap="sm" mt="xl">
      <Title order={4}>Upcoming</Title>
      {upcomings.slice(0, 2).map((match) => (
        <Card key={match.id} p="xs">
          <Group gap="xs" wrap="nowrap" align="stretch">
            <UpcomingBox child={match.ao} side="ao" />
            <UpcomingBox child={match.aka} side="aka" />
          </Group>
        </Card>
      ))}
    </Stack>
  );
}

/** One individual kumite match: the two side cards around the timers, then what comes next. */
export function KumiteView({ info }: { info: KumiteBracketInformation }) {
  const orientation = useControllerOrientation((state) => state.orientation);
  const [left, right]: [Side, Side] = orientation ? ["ao", "aka"] : ["aka", "ao"];
  // The view is kept from one match to the next (only what differs is drawn again), so what it
  // keeps of a match is reset here: the middle column (its timer, dialog and pop-overs) is the
  // match's own, and a button focused in the last match is not left to be pressed by a key in this one.
  const view = useRef<HTMLDivElement>(null);
  const shownMatch = useRef(info.bracket.id);
  useLayoutEffect(() => {
    if (info.bracket.id === shownMatch.current) return;
    shownMatch.current = info.bracket.id;
    const focused = document.activeElement;
    if (focused instanceof HTMLElement && view.current?.contains(focused)) focused.blur();
  }, [info.bracket.id]);
  return (
    <Box p="md" ref={view}>
      <Box style={MATCH_COLUMNS}>
        <KumiteSideCard info={info} side={left} />
        <Box pos="sticky" top={0}>
          <MiddleColumn key={info.bracket.id} info={info} />
        </Box>
        <KumiteSideCard info={info} side={right} />
      </Box>
      <Upcoming upcomings={info.upcomings ?? []} />
    </Box>
  );
}
