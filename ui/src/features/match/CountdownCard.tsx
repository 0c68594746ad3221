import { useEffect } from "react";
import { Button, Card, Group, NumberInput, Stack, Title } from "@mantine/core";
import { restRun, useRestTimer, useWalkTimer, walkRun, type CountdownData, type Instant, type RunClock } from "../../stores";
import { useCompactMatch } from "./compactMatch";
import { numberEntered } from "./numberInput";

interface CountdownCardProps {
  title: "Walk Timer" | "Rest Timer";
  state: CountdownData & { toggle: (end: Instant | null) => void; setStartTime: (seconds: number) => void };
  clock: RunClock;
}

/** A walk or rest countdown: set here, shown running on the scoreboard only. */
function CountdownCard({ title, state, clock }: CountdownCardProps) {
  const { startTime, end, toggle, setStartTime } = state;
  const running = end !== null;
  const compact = useCompactMatch();

  // It stops itself once its time is over, whichever match is shown meanwhile, counted on the clock
  // that never steps. An end this window cannot believe (see RunClock) is stopped as well: no board
  // shows it.
  useEffect(() => {
    if (end === null) return;
    const check = setInterval(() => {
      const left = clock.left();
      if (left === null || left <= 0) toggle(null);
    }, 1000);
    return () => clearInterval(check);
  }, [end, toggle, clock]);

  const button = (
    <Button
      color={running ? "red" : undefined}
      px={compact ? "xs" : undefined}
      style={compact ? { flex: "1 1 auto" } : undefined}
      onClick={() => toggle(running ? null : new Date(Date.now() + startTime * 1000))}
    >
      {running ? "Cancel" : "Start"} {title}
    </Button>
  );
  // On a low screen the button stands beside the length, so the kata view's two cards and the team
  // match clock leave the middle column short enough for the window.
  return (
    <Card withBorder aria-label={title} padding={compact ? "xs" : "md"}>
      <Stack gap={compact ? 4 : "xs"}>
        <Title order={5}>{title}</Title>
        <NumberInput
          label="Timer length in seconds"
          value={startTime}
          disabled={running}
          onChange={(value) => setStartTime(numberEntered(value))}
          styles={compact ? { wrapper: { width: "4.5rem", flex: "0 0 auto" } } : undefined}
          inputContainer={compact ? (input) => <Group gap={6} wrap="nowrap">{input}{button}</Group> : undefined}
        />
        {!compact && button}
      </Stack>
    </Card>
  );
}

export function WalkTimer() {
  return <CountdownCard title="Walk Timer" state={useWalkTimer()} clock={walkRun} />;
}

export function RestTimer() {
  return <CountdownCard title="Rest Timer" state={useRestTimer()} clock={restRun} />;
}
