import { useState } from "react";
import { Box, Button, Card, Group, Stack, Title } from "@mantine/core";
import type { Side } from "../../api";
import { useConfig, useControllerOrientation, useKumiteGroupMatch, type Bout } from "../../stores";
import { MatchTimer } from "../match/MatchTimer";
import { RestTimer } from "../match/CountdownCard";
import {
  CancelResultButton,
  DecidedView,
  DecisionButtons,
  MATCH_COLUMNS,
  MarkButtons,
  PenaltyLadder,
  PointPanel,
  ScoreHistoryDialog,
  SideCard,
  usePointStamp,
  type PointRecord,
} from "../kumite";
import { cancelBout, decideBout, markBout, penaliseBout, removeBoutScore, scoreBout } from "./actions";
import { useSidesInOrder } from "./TeamOverview";

const pointsOf = (bout: Bout, side: Side) => bout[side].scores as PointRecord[];

/**
 * One side of the bout. The team's name stands above the side's card; the card's name box holds
 * the athlete, whose school and team its pop-over shows.
 */
function BoutSideCard({ bout, side, mirrored }: { bout: Bout; side: Side; mirrored: boolean }) {
  const team = useKumiteGroupMatch((state) => state[side].participant.name);
  const useVr = useConfig((state) => state.useVr);
  const stamp = usePointStamp();
  const fighter = bout[side];
  return (
    <Stack gap="xs">
      <Title order={4} ta={mirrored ? "right" : "left"}>
        {team}
      </Title>
      <SideCard side={side} name={fighter.participant.name} contingent={team} school={fighter.participant.school} schoolInBox mirrored={mirrored}>
        {fighter.status !== null ? (
          <DecidedView side={side} status={fighter.status} score={fighter.score} />
        ) : (
          <>
            <PointPanel
              side={side}
              score={fighter.score}
              // Oldest first: a remove button takes back the first point of its kind.
              scores={pointsOf(bout, side)}
              mirrored={mirrored}
              onAdd={(kind) => void scoreBout(bout, side, kind.kind, stamp())}
              onRemove={(record) => void removeBoutScore(bout, side, record.id)}
            />
            <MarkButtons marks={fighter} useVr={useVr} mirrored={mirrored} onToggle={(mark) => markBout(bout, side, mark)} />
            <PenaltyLadder penalty={fighter.penalty} onPress={(level) => void penaliseBout(bout, side, level)} />
            <DecisionButtons onDecide={(status) => void decideBout(bout, side, status)} />
          </>
        )}
      </SideCard>
    </Stack>
  );
}

/** One bout, run like a kumite match, with the way back to the team's overview. */
export function BoutScreen({ bout }: { bout: Bout }) {
  const active = useKumiteGroupMatch((state) => state.active_match ?? 0);
  const setActiveMatch = useKumiteGroupMatch((state) => state.setActiveMatch);
  const orientation = useControllerOrientation((state) => state.orientation);
  const [left, right] = useSidesInOrder();
  const [history, setHistory] = useState(false);
  const decided = bout.aka.status !== null || bout.ao.status !== null;
  return (
    <Box p="md" style={MATCH_COLUMNS}>
      <BoutSideCard bout={bout} side={left} mirrored={false} />
      <Stack pos="sticky" top={0} gap="md">
        <Button fullWidth onClick={() => setActiveMatch(null)}>
          Back to Group View
        </Button>
        <Title order={4} ta="center">
          Match {active + 1}
        </Title>
        <Card withBorder>
          <MatchTimer kind="kumite-group" id={bout.id} />
        </Card>
        <RestTimer />
        <Group justify="center">
          <Button variant="light" onClick={() => setHistory(true)}>
            Score History
          </Button>
        </Group>
        {decided && (
          <Box mt="4rem">
            <CancelResultButton onConfirm={() => void cancelBout(bout)} />
          </Box>
        )}
      </Stack>
      <BoutSideCard bout={bout} side={right} mirrored />
      <ScoreHistoryDialog
        opened={history}
        onClose={() => setHistory(false)}
        records={{ aka: pointsOf(bout, "aka"), ao: pointsOf(bout, "ao") }}
        orientation={orientation}
        onRemove={(side, record) => void removeBoutScore(bout, side, record.id)}
      />
    </Box>
  );
}
