import { useState } from "react";
import { Box, Button, Group, Popover, Select, Stack, Text, UnstyledButton } from "@mantine/core";
import { IconChevronLeft, IconChevronRight } from "@tabler/icons-react";
import type { Side } from "../../api/rules";
import { PRIMARY_TEXT } from "../../components/theme";
import { useKataMatch } from "../../stores";
import { ConfirmAction } from "../match/ConfirmAction";
import { chooseKata, declareWinner, switchMember } from "./actions";
import { ActivateButton } from "./jury/ActivateButton";
import { ScoringArea } from "./jury/ScoringArea";
import { KATA_ENTRIES } from "./kataList";
import type { KataBracketInformation } from "./record";
import { canSwitchMember } from "./sides";

interface SideCardProps {
  info: KataBracketInformation;
  side: Side;
  /** Where the card stands; its controls lean toward the middle column. */
  placement: "left" | "right";
}

// Dark enough that the white text and the kata choice stand out on them.
const SIDE_COLOURS: Record<Side, string> = { aka: "#7a1414", ao: "#123a7a" };

function TeamMembers({ side }: { side: Side }) {
  const members = useKataMatch((state) => state[side].participant.members) ?? [];
  return (
    <Stack gap="xs" aria-label="Team members">
      {members.map((member, index) => (
        <Button
          key={member.id}
          size="lg"
          color={member.performs ? undefined : "dark"}
          aria-pressed={member.performs === true}
          disabled={!canSwitchMember(members, index)}
          onClick={() => void switchMember(side, index)}
        >
          <span dir="auto">{member.name}</span>
        </Button>
      ))}
    </Stack>
  );
}

function ParticipantCard({ info, side, placement }: SideCardProps) {
  const teamClass = info.event_class.category === "group";
  const node = info.bracket[side];
  const teamName = useKataMatch((state) => state[side].participant.name);
  const Chevron = placement === "left" ? IconChevronRight : IconChevronLeft;
  const title = (
    <Group gap="sm" justify="space-between" wrap="nowrap" style={{ flexDirection: placement === "left" ? "row" : "row-reverse" }}>
      <Text fw={700} size="xl">
        {side.toUpperCase()}
      </Text>
      {/* One line, cut with an ellipsis when it must: a wrapped name would lower this card's rows. */}
      <Text dir="auto" fw={700} size="xl" style={{ flex: 1, minWidth: 0 }} ta={placement === "left" ? "left" : "right"} truncate="end" title={(teamClass ? teamName : node.athlete_name) ?? undefined}>
        {teamClass ? teamName : node.athlete_name}
      </Text>
      <Chevron size={18} />
    </Group>
  );
  return (
    <Popover position="bottom" withArrow shadow="md">
      <Popover.Target>
        <UnstyledButton c="white" w="100%" aria-label={`${side.toUpperCase()} participant`}>
          {title}
        </UnstyledButton>
      </Popover.Target>
      <Popover.Dropdown>
        {teamClass ? (
          <TeamMembers side={side} />
        ) : (
          <Stack gap={2}>
            <Text dir="auto" fw={700}>
              {node.athlete_contingent}
            </Text>
            <Text dir="auto">{node.athlete_school}</Text>
          </Stack>
        )}
      </Popover.Dropdown>
    </Popover>
  );
}

function KataChoice({ side }: { side: Side }) {
  const kata = useKataMatch((state) => state[side].kata);
  return (
    <Select
      aria-label={`${side.toUpperCase()} kata`}
      placeholder="Choose kata"
      searchable
      allowDeselect={false}
      data={KATA_ENTRIES}
      value={kata}
      onChange={(entry) => {
        if (entry !== null) void chooseKata(side, entry);
      }}
    />
  );
}

function SideTotal({ side }: { side: Side }) {
  const mode = useKataMatch((state) => state.scoringMode);
  const total = useKataMatch((state) => state[side].totalScore);
  if (mode === "vote") return null;
  const shown = total === null ? "-" : mode === "flag" ? String(total) : total.toFixed(2);
  return (
    <Text c="white" fw={900} fz={64} ta="center" aria-label={`${side.toUpperCase()} total`}>
      {shown}
    </Text>
  );
}

function ResultArea({ side }: { side: Side }) {
  const status = useKataMatch((state) => state[side].status);
  const [busy, setBusy] = useState(false);
  if (status === "winner") {
    return (
      <Text c={PRIMARY_TEXT} fw={900} fz={48} ta="center">
        WINNER
      </Text>
    );
  }
  if (status) return null;
  return (
    <ConfirmAction
      trigger={
        <Button fullWidth size="lg" variant="white" loading={busy}>
          Winner
        </Button>
      }
      onConfirm={() => {
        setBusy(true);
        void declareWinner(side).finally(() => setBusy(false));
      }}
    />
  );
}

/** One side of the match, in its colour. */
export function SideCard(props: SideCardProps) {
  const { info, side, placement } = props;
  return (
    <Box bg={SIDE_COLOURS[side]} p="md" style={{ borderRadius: 8 }} aria-label={`${side.toUpperCase()} side`} role="region">
      <Stack gap="md">
        <Group justify={placement === "left" ? "flex-end" : "flex-start"}>
          <ActivateButton info={info} side={side} />
        </Group>
        <ParticipantCard {...props} />
        <KataChoice side={side} />
        <ScoringArea info={info} side={side} />
        <SideTotal side={side} />
        <ResultArea side={side} />
      </Stack>
    </Box>
  );
}
