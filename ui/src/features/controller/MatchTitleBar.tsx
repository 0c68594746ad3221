import { ActionIcon, Alert, Box, Button, Group, Stack, Text, Title } from "@mantine/core";
import { IconChevronLeft, IconChevronRight } from "@tabler/icons-react";
import { emit } from "../../platform";
import type { MatchKind } from "../../routes/searchParams";
import { matchTitle, type BracketInformation } from "../match/matchInfo";

/** Every change of match in the operator window takes the road of the start window's choice. */
export function openBracket(bracket: string, type: MatchKind): void {
  emit("open-bracket", { bracket, type }).catch((error) => console.error("open-bracket", error));
}

export function MatchTitleBar({ info, kind }: { info: BracketInformation; kind: MatchKind }) {
  const { prev_id: prev, next_id: next } = info;
  return (
    <Group justify="space-between" wrap="nowrap" px="md" py="xs">
      <Box w={36}>
        {prev && (
          <ActionIcon variant="subtle" size="lg" aria-label="Previous match" onClick={() => openBracket(prev, kind)}>
            <IconChevronLeft />
          </ActionIcon>
        )}
      </Box>
      <Title order={3} ta="center">
        {matchTitle(info.event_class.name, info.tournament.pool ?? 0, info.bracket.match_num)}
      </Title>
      <Box w={36}>
        {next && (
          <ActionIcon variant="subtle" size="lg" aria-label="Next match" onClick={() => openBracket(next, kind)}>
            <IconChevronRight />
          </ActionIcon>
        )}
      </Box>
    </Group>
  );
}

/** A side still waiting for the winner of an earlier match: the way back to that match. */
export function EmptySideAlert({ empty, info, kind }: { empty: { aka: boolean; ao: boolean }; info: BracketInformation; kind: MatchKind }) {
  return (
    <Alert color="red" mx="md" role="alert">
      <Stack gap="xs" align="flex-start">
        <Text fw={700}>One of the side is not filled yet. You might had accidentally skipped a match.</Text>
        {empty.aka && (
          <Button size="xs" color="red" onClick={() => openBracket(info.bracket.aka.id, kind)}>
            Go to AKA's match
          </Button>
        )}
        {empty.ao && (
          <Button size="xs" color="blue" onClick={() => openBracket(info.bracket.ao.id, kind)}>
            Go to AO's match
          </Button>
        )}
      </Stack>
    </Alert>
  );
}
