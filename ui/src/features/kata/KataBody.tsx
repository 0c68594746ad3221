// The operator window's body for a kata match. This folder owns the view: the load of the
// "kataMatch" store, the side cards, the kata choice, the team's performers, the result and the
// scoreboard switches. The jury scoring lives in ./jury/ and is set in the places that
// ./jury/places.ts describes; nothing here writes jury scores or totals.
import { Box, Button, Card, Grid, Stack } from "@mantine/core";
import { useControllerOrientation, useKataMatch } from "../../stores";
import { useCompactMatch } from "../match/compactMatch";
import { ConfirmAction } from "../match/ConfirmAction";
import { RestTimer, WalkTimer } from "../match/CountdownCard";
import { MatchTimer } from "../match/MatchTimer";
import { cancelResult } from "./actions";
import { BelowGrid } from "./jury/BelowGrid";
import { ScoringMethod } from "./jury/ScoringMethod";
import type { KataBracketInformation } from "./record";
import { SideCard } from "./SideCard";
import { DisplayButtons } from "./DisplayButtons";
import { Upcoming } from "./Upcoming";

function CancelResult({ info }: { info: KataBracketInformation }) {
  const akaStatus = useKataMatch((state) => state.aka.status);
  if (!info.cancelable || !akaStatus) return null;
  return (
    <ConfirmAction
      trigger={
        <Button fullWidth size="lg" color="red">
          Cancel Result
        </Button>
      }
      onConfirm={() => void cancelResult(info.bracket.id)}
    />
  );
}

/** The kata match: the two side cards around the match controls, then the matches to come. */
export function KataBody({ info }: { info: KataBracketInformation }) {
  // The default faces the operator the way the judges see it: AO on the left.
  const aoLeft = useControllerOrientation((state) => state.orientation);
  const [left, right] = aoLeft ? (["ao", "aka"] as const) : (["aka", "ao"] as const);
  // The team match clock makes this the tallest middle column of the match views: on a low screen
  // it closes up so that the rest timer stays inside a maximized window, title bar and all.
  const compact = useCompactMatch();
  return (
    <Box>
      <Grid columns={5} px="md" gutter="md" align="flex-start">
        <Grid.Col span={2}>
          <SideCard info={info} side={left} placement="left" />
        </Grid.Col>
        <Grid.Col span={1} style={{ position: "sticky", top: 0 }}>
          <Stack gap={compact ? "xs" : "sm"}>
            <DisplayButtons />
            <ScoringMethod info={info} />
            {info.event_class.category === "group" && (
              <Card withBorder padding={compact ? "sm" : "md"}>
                <MatchTimer kind="kata" id={info.bracket.id} offerShow />
              </Card>
            )}
            <WalkTimer />
            <RestTimer />
            <CancelResult info={info} />
          </Stack>
        </Grid.Col>
        <Grid.Col span={2}>
          <SideCard info={info} side={right} placement="right" />
        </Grid.Col>
      </Grid>
      <BelowGrid info={info} />
      <Upcoming info={info} />
    </Box>
  );
}
