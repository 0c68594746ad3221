import type { ReactNode } from "react";
import { ActionIcon, Box, Group, Popover, Stack, Text, UnstyledButton } from "@mantine/core";
import { IconChevronDown } from "@tabler/icons-react";
import type { Side } from "../../../api";
import { useCompactMatch } from "../../match/compactMatch";
import { SIDE_COLOURS } from "../../scoreboard/colours";
import { rowDirection } from "./layout";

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
