import { Button, Card, Grid, Stack, Title } from "@mantine/core";
import { useKumiteGroupMatch, type Bout } from "../../stores";
import { MatchTimer } from "../controller/MatchTimer";
import { RestTimer } from "../controller/CountdownCard";

/** One bout, run like a kumite match, with the way back to the team's overview. */
export function BoutScreen({ bout }: { bout: Bout }) {
  const active = useKumiteGroupMatch((state) => state.active_match ?? 0);
  const setActiveMatch = useKumiteGroupMatch((state) => state.setActiveMatch);
  return (
    <Grid p="md" columns={5}>
      <Grid.Col span={2} />
      <Grid.Col span={1}>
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
        </Stack>
      </Grid.Col>
      <Grid.Col span={2} />
    </Grid>
  );
}
