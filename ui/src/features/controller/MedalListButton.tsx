import { useState } from "react";
import { Button, Modal, Table, Text } from "@mantine/core";
import { IconMedal } from "@tabler/icons-react";
import { useQuery } from "@tanstack/react-query";
import { invoke } from "../../platform";
import { queryKeys } from "../../queryKeys";

interface Awardee {
  id: string;
  type_: number;
  athlete_name?: string | null;
  athlete_contingent?: string | null;
  athlete_school?: string | null;
  team?: { name: string; contingent_name: string; members: { athlete_name: string }[] } | null;
}

const RANK_COLOURS: Record<number, string> = { 1: "#FCC417", 2: "#CECDD2" };

function MedalTable({ eventClassId }: { eventClassId: number }) {
  const medals = useQuery({
    queryKey: queryKeys.medals(eventClassId),
    queryFn: () => invoke<Awardee[]>("get_medals", { eventClassId }),
  });
  return (
    <Table>
      <Table.Thead>
        <Table.Tr>
          <Table.Th>Rank</Table.Th>
          <Table.Th>Participant</Table.Th>
        </Table.Tr>
      </Table.Thead>
      <Table.Tbody>
        {medals.data?.length === 0 && (
          <Table.Tr>
            <Table.Td colSpan={2} ta="center" fw={700} fz="1.25rem">
              No Winners Yet
            </Table.Td>
          </Table.Tr>
        )}
        {medals.data?.map((awardee) => (
          <Table.Tr key={awardee.id}>
            <Table.Td ta="center" fz="2rem" fw={700} c={RANK_COLOURS[awardee.type_] ?? "#F79429"}>
              {awardee.type_ === 1 || awardee.type_ === 2 ? awardee.type_ : 3}
            </Table.Td>
            <Table.Td>
              {awardee.team ? (
                <>
                  <Text fw={700} fz="1.25rem">
                    {awardee.team.contingent_name} ({awardee.team.name})
                  </Text>
                  {awardee.team.members.map((member, i) => (
                    <Text key={i}>{member.athlete_name}</Text>
                  ))}
                </>
              ) : (
                <>
                  <Text fw={700} fz="1.25rem">
                    {awardee.athlete_name}
                  </Text>
                  <Text>{awardee.athlete_contingent}</Text>
                  <Text>{awardee.athlete_school}</Text>
                </>
              )}
            </Table.Td>
          </Table.Tr>
        ))}
      </Table.Tbody>
    </Table>
  );
}

export function MedalListButton({ eventClassId }: { eventClassId: number }) {
  const [opened, setOpened] = useState(false);
  return (
    <>
      <Button size="xs" variant="default" leftSection={<IconMedal size={14} />} onClick={() => setOpened(true)}>
        Medal List
      </Button>
      <Modal opened={opened} onClose={() => setOpened(false)} title="Medal List" size="xl">
        {opened && <MedalTable eventClassId={eventClassId} />}
      </Modal>
    </>
  );
}
