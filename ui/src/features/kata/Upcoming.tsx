import { Box, Card, Group, Stack, Text, Title } from "@mantine/core";
import type { KataBracketInformation, KataSideNode } from "./record";
import { upcomingHalf } from "./sides";

function Half({ side, teamClass, color, align }: { side: KataSideNode; teamClass: boolean; color: string; align: "left" | "right" }) {
  const half = upcomingHalf(side, teamClass);
  return (
    <Box bg={color} c="white" p="sm" style={{ flex: 1 }} ta={align}>
      {"pending" in half ? (
        <Text fw={700}>{half.pending}</Text>
      ) : (
        <>
          <Text dir="auto" size="lg" fw={700}>
            {half.title}
          </Text>
          {half.lines.map((line, index) => (
            <Text key={index} dir="auto" size="sm">
              {line}
            </Text>
          ))}
        </>
      )}
    </Box>
  );
}

/** The matches that follow this one, AO on the left as the operator faces them. */
export function Upcoming({ info }: { info: KataBracketInformation }) {
  const teamClass = info.event_class.category === "group";
  return (
    <Stack gap="xs" px="md" pb="md" aria-label="Upcoming">
      <Title order={4}>Upcoming</Title>
      {info.upcomings.map((match) => (
        <Card key={match.id} p={0} withBorder>
          <Group gap={0} align="stretch" wrap="nowrap">
            <Half side={match.ao} teamClass={teamClass} color="blue.8" align="right" />
            <Half side={match.aka} teamClass={teamClass} color="red.8" align="left" />
          </Group>
        </Card>
      ))}
    </Stack>
  );
}
