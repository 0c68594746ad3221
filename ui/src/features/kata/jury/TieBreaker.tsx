import { Stack, Table, Text, Title } from "@mantine/core";
import type { Side } from "../../../api";
import { useConfig, useKataMatch, type KataSide } from "../../../stores";
import { tenthsText, tieBreaker, totalText, type TieMark, type TieTable } from "./scoring";

const VALUE_STYLE: Record<TieMark, object> = {
  struck: { textDecoration: "line-through", opacity: 0.6 },
  counted: { fontWeight: 700, color: "var(--quor-primary-text)" },
  recounted: { fontWeight: 900, color: "var(--mantine-color-green-6)" },
};

function Who({ side, team }: { side: KataSide; team: boolean }) {
  const { participant } = side;
  // A team's name in the store already joins its contingent and the team's own name.
  if (team)
    return (
      <Text dir="auto" fw={700}>
        {participant.name}
      </Text>
    );
  return (
    <>
      <Text dir="auto" fw={700}>
        {participant.name}
      </Text>
      <Text dir="auto" size="sm">
        {participant.contingent}
      </Text>
      <Text dir="auto" size="sm">
        {participant.school}
      </Text>
    </>
  );
}

function TieTableView({ table, index }: { table: TieTable; index: number }) {
  const juryCount = useConfig((s) => s.juryCount);
  const aka = useKataMatch((s) => s.aka);
  const ao = useKataMatch((s) => s.ao);
  const sides = { aka, ao };
  const team = useKataMatch((s) => s.type === "team");
  return (
    <Table withTableBorder withColumnBorders aria-label={`Tie breaker ${index + 1}`}>
      <Table.Thead>
        <Table.Tr>
          <Table.Th />
          {Array.from({ length: juryCount }, (_, i) => (
            <Table.Th key={i} ta="center">J{i + 1}</Table.Th>
          ))}
          <Table.Th ta="center">Total Score</Table.Th>
        </Table.Tr>
      </Table.Thead>
      <Table.Tbody>
        {(["aka", "ao"] as Side[]).map((side) => (
          <Table.Tr key={side} bg={side === "aka" ? "red.9" : "blue.9"} data-side={side}>
            <Table.Td>
              <Who side={sides[side]} team={team} />
            </Table.Td>
            {table[side].marks.map((mark, i) => (
              <Table.Td key={i} ta="center" style={VALUE_STYLE[mark]} data-mark={mark}>
                {tenthsText(sides[side].scores[i]?.value)}
              </Table.Td>
            ))}
            <Table.Td
              ta="center"
              data-higher={table.higher === side}
              style={table.higher === side ? { background: "var(--mantine-color-yellow-4)", color: "black", fontWeight: 700 } : undefined}
            >
              {totalText(table[side].total)}
            </Table.Td>
          </Table.Tr>
        ))}
      </Table.Tbody>
    </Table>
  );
}

/** How a tie of the two totals is broken, for the operator to read. */
export function TieBreaker() {
  const juryCount = useConfig((s) => s.juryCount);
  const aka = useKataMatch((s) => s.aka.scores);
  const ao = useKataMatch((s) => s.ao.scores);
  return (
    <Stack gap="sm" px="md">
      <Title order={4}>Tie Breaker</Title>
      {tieBreaker(aka, ao, juryCount).map((table, index) => (
        <TieTableView key={index} table={table} index={index} />
      ))}
    </Stack>
  );
}
