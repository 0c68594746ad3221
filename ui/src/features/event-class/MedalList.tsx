import { Table, Text } from "@mantine/core";
import { useQuery } from "@tanstack/react-query";
import { invoke } from "../../platform";
import { queryKeys } from "../../queryKeys";

// The medal table of a class, as the class screen and the operator window show it.

interface Medal {
  id: string;
  type_: number;
  athlete_name: string | null;
  athlete_contingent: string | null;
  athlete_school: string | null;
  team: { contingent_name: string | null; name: string | null; members: { athlete_name: string | null }[] } | null;
}

const MEDAL_COLOURS: Record<number, [body: string, rim: string]> = {
  1: ["#FCC417", "#FA912C"],
  2: ["#CECDD2", "#9B9B9D"],
};
const BRONZE: [string, string] = ["#F79429", "#D25116"];

function MedalPicture({ type }: { type: number }) {
  const [body, rim] = MEDAL_COLOURS[type] ?? BRONZE;
  const numeral = type === 1 || type === 2 ? type : 3;
  return (
    <svg viewBox="0 0 32 32" width="1.2em" height="1.2em" role="img" aria-label={`medal ${numeral}`}>
      <path d="M9 1h6l3 9h-6z" fill="#2B5FD9" />
      <path d="M23 1h-6l-3 9h6z" fill="#1D4AB8" />
      <circle cx="16" cy="20" r="11" fill={rim} />
      <circle cx="16" cy="20" r="8.5" fill={body} />
      <text x="16" y="24.5" textAnchor="middle" fontSize="12" fontWeight="700" fill={rim} fontFamily="sans-serif">
        {numeral}
      </text>
    </svg>
  );
}

const HEADER = "oklch(27.8% 0.033 256.848)";

export function MedalList({ eventClassId }: { eventClassId: number }) {
  const medals = useQuery({
    queryKey: queryKeys.medals(eventClassId),
    queryFn: () => invoke<Medal[]>("get_medals", { eventClassId }),
  });
  return (
    <Table withRowBorders={false} w="auto" style={{ borderCollapse: "separate", borderSpacing: 0 }}>
      <Table.Thead>
        <Table.Tr>
          <Table.Th style={{ background: HEADER, padding: "0.5rem 1rem", borderRadius: "999px 0 0 999px" }}>Rank</Table.Th>
          <Table.Th style={{ background: HEADER, padding: "0.5rem 1rem", borderRadius: "0 999px 999px 0", width: "36rem" }}>Participant</Table.Th>
        </Table.Tr>
      </Table.Thead>
      <Table.Tbody>
        {medals.data?.length === 0 && (
          <Table.Tr>
            <Table.Td colSpan={2}>
              <Text ta="center" fw={700} fz="1.25rem">
                No Winners Yet
              </Text>
            </Table.Td>
          </Table.Tr>
        )}
        {medals.data?.map((medal) => (
          <Table.Tr key={medal.id}>
            <Table.Td ta="center" fz="3rem" py="0.75rem">
              <MedalPicture type={medal.type_} />
            </Table.Td>
            <Table.Td py="0.75rem">
              {medal.team ? (
                <>
                  <Text dir="auto" fw={700} fz="1.25rem">
                    {medal.team.contingent_name} (<bdi>{medal.team.name}</bdi>)
                  </Text>
                  {medal.team.members.map((member, index) => (
                    <Text key={index} dir="auto">
                      {member.athlete_name}
                    </Text>
                  ))}
                </>
              ) : (
                <>
                  <Text dir="auto" fw={700} fz="1.25rem">
                    {medal.athlete_name}
                  </Text>
                  <Text dir="auto">{medal.athlete_contingent}</Text>
                  <Text dir="auto">{medal.athlete_school}</Text>
                </>
              )}
            </Table.Td>
          </Table.Tr>
        ))}
      </Table.Tbody>
    </Table>
  );
}
