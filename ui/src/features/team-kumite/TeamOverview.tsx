import { useState, type ReactNode } from "react";
import { Badge, Box, Button, Card, Group, Select, SimpleGrid, Stack, Text, Title } from "@mantine/core";
import { useShallow } from "zustand/react/shallow";
import type { Side } from "../../api";
import { useControllerOrientation, useKumiteGroupMatch, type Bout, type BoutSide, type TeamMember } from "../../stores";
import { ConfirmAction } from "../match/ConfirmAction";
import { PENALTY_LEVELS, penaltyLit } from "../kumite";
import { SIDE_COLOURS } from "../scoreboard/colours";
import { addBout, cancelTeam, decideTeam, deleteBout } from "./actions";
import { teamPoints } from "./teamMatch";

/** The two sides from left to right as the operator sees them. */
export function useSidesInOrder(): [Side, Side] {
  const aoFirst = useControllerOrientation((state) => state.orientation);
  return aoFirst ? ["ao", "aka"] : ["aka", "ao"];
}

/** `complete`: both teams are known, so the match can be decided. */
function TeamCard({ side, onRight, complete }: { side: Side; onRight: boolean; complete: boolean }) {
  const { team, points, decided } = useKumiteGroupMatch(
    useShallow((state) => ({ team: state[side], points: teamPoints(state.matches, side), decided: state.aka.status !== null || state.ao.status !== null })),
  );
  const block = (
    <Stack gap={0} align="center" miw="8rem">
      <Text fw={700}>{side.toUpperCase()}</Text>
      <Text fz="5rem" fw={700} lh={1} aria-label={`${side} bouts won`}>
        {team.score ?? 0}
      </Text>
      <Text size="sm">Points</Text>
      <Text fz="2rem" fw={700} lh={1} aria-label={`${side} points`}>
        {points}
      </Text>
    </Stack>
  );
  const members = (
    <Stack gap={4} style={{ flex: 1 }} ta={onRight ? "right" : "left"}>
      <Text dir="auto" fz="xl" fw={700}>
        {team.participant.name}
      </Text>
      {/* The number stands at the card's outer edge; the name and its school keep their own direction
          beside it, whatever the script. */}
      {team.participant.members.map((member, i) => (
        <Group key={String(member.id)} gap={4} wrap="nowrap" style={{ flexDirection: onRight ? "row-reverse" : "row" }}>
          <Text size="sm">{onRight ? `.${i + 1}` : `${i + 1}.`}</Text>
          <Text size="sm" dir="auto">
            {member.name} [<bdi>{member.school}</bdi>]
          </Text>
        </Group>
      ))}
    </Stack>
  );
  return (
    <Card bg={SIDE_COLOURS[side].card} aria-label={`${side} team`}>
      <Group align="flex-start" wrap="nowrap" justify="space-between">
        {onRight ? block : members}
        {onRight ? members : block}
      </Group>
      <Box mt="md">
        {!decided && complete && (
          <ConfirmAction trigger={<Button fullWidth>Winner</Button>} onConfirm={() => void decideTeam(side)} />
        )}
        {team.status === "winner" && (
          <Text ta="center" fz="2.5rem" fw={700} c="var(--quor-primary-text)">
            WINNER
          </Text>
        )}
      </Box>
    </Card>
  );
}

/** One side's box of a bout card: the athlete (or the choice of one), the score, the penalties. */
function BoutBox({ side, bout, onRight, children }: { side: Side; bout: BoutSide | null; onRight: boolean; children?: ReactNode }) {
  const penalty = bout?.penalty ?? null;
  return (
    <Card bg={SIDE_COLOURS[side].card} p="sm" aria-label={side}>
      <Group justify="space-between" wrap="nowrap" style={{ flexDirection: onRight ? "row-reverse" : "row" }}>
        <Stack gap={0} ta={onRight ? "right" : "left"} style={{ flex: 1 }}>
          {children ?? (
            <>
              <Text dir="auto" fw={700}>
                {bout?.participant.name}
              </Text>
              <Text dir="auto" size="sm">
                {bout?.participant.school}
              </Text>
            </>
          )}
        </Stack>
        <Group gap={4} wrap="nowrap">
          <Text fz="2.5rem" fw={700} aria-label={`${side} score`}>
            {bout?.score ?? 0}
          </Text>
          {bout?.sensu && <Badge>S</Badge>}
        </Group>
      </Group>
      <Group gap="xs" justify={onRight ? "flex-end" : "flex-start"}>
        {PENALTY_LEVELS.map((level) => (
          <Text key={level} size="sm" fw={700} c={penaltyLit(penalty, level) ? "var(--quor-primary-text)" : "dimmed"}>
            {level.toUpperCase()}
          </Text>
        ))}
      </Group>
    </Card>
  );
}

function BoutCard({ bout, index }: { bout: Bout; index: number }) {
  const [left, right] = useSidesInOrder();
  const setActiveMatch = useKumiteGroupMatch((state) => state.setActiveMatch);
  const decided = bout.aka.status !== null || bout.ao.status !== null;
  return (
    <Card withBorder aria-label={`Bout ${index + 1}`}>
      <Group justify="space-between" mb="xs">
        <ConfirmAction trigger={<Button color="red" size="xs" disabled={decided}>Delete</Button>} onConfirm={() => void deleteBout(bout)} />
        <Title order={5}>Bout {index + 1}</Title>
        <Button size="xs" onClick={() => setActiveMatch(index)}>
          Activate
        </Button>
      </Group>
      <SimpleGrid cols={2}>
        <BoutBox side={left} bout={bout[left]} onRight={false} />
        <BoutBox side={right} bout={bout[right]} onRight />
      </SimpleGrid>
    </Card>
  );
}

function NewBoutCard({ count }: { count: number }) {
  const [left, right] = useSidesInOrder();
  const teams = useKumiteGroupMatch(useShallow((state) => ({ aka: state.aka.participant, ao: state.ao.participant })));
  const [chosen, setChosen] = useState<Record<Side, string | null>>({ aka: null, ao: null });
  const memberOf = (side: Side): TeamMember | undefined => teams[side].members.find((member) => String(member.id) === chosen[side]);
  const akaMember = memberOf("aka");
  const aoMember = memberOf("ao");

  const add = () => {
    if (!akaMember || !aoMember) return;
    setChosen({ aka: null, ao: null });
    void addBout({ aka: akaMember, ao: aoMember });
  };

  const picker = (side: Side) => (
    <Select
      aria-label={`${side} athlete`}
      placeholder="Choose athlete"
      data={teams[side].members.map((member) => ({ value: String(member.id), label: member.name }))}
      dir="auto"
      renderOption={({ option }) => <span dir="auto">{option.label}</span>}
      value={chosen[side]}
      onChange={(value) => setChosen((current) => ({ ...current, [side]: value }))}
    />
  );

  return (
    <Card withBorder aria-label="New bout">
      <Group justify="space-between" mb="xs">
        <Box />
        <Title order={5}>Bout {count + 1}</Title>
        <Button size="xs" disabled={!akaMember || !aoMember} onClick={add}>
          Add Bout
        </Button>
      </Group>
      <SimpleGrid cols={2}>
        <BoutBox side={left} bout={null} onRight={false}>
          {picker(left)}
        </BoutBox>
        <BoutBox side={right} bout={null} onRight>
          {picker(right)}
        </BoutBox>
      </SimpleGrid>
    </Card>
  );
}

/** The whole team match: the teams, their decision, and the bouts fought and to come. */
export function TeamOverview({ missing }: { missing: Record<Side, boolean> }) {
  const complete = !missing.aka && !missing.ao;
  const [left, right] = useSidesInOrder();
  const { matches, decided } = useKumiteGroupMatch(
    useShallow((state) => ({ matches: state.matches, decided: state.aka.status !== null || state.ao.status !== null })),
  );
  return (
    <Stack p="md" gap="md">
      {decided && (
        <Group justify="center">
          <ConfirmAction trigger={<Button color="red">Cancel Result</Button>} onConfirm={() => void cancelTeam()} />
        </Group>
      )}
      <SimpleGrid cols={2}>
        <TeamCard side={left} onRight={false} complete={complete} />
        <TeamCard side={right} onRight complete={complete} />
      </SimpleGrid>
      <Stack maw="56rem" w="100%" mx="auto" gap="sm">
        {matches.map((bout, index) => (
          <BoutCard key={bout.id} bout={bout} index={index} />
        ))}
        {complete && <NewBoutCard count={matches.length} />}
      </Stack>
    </Stack>
  );
}
