import { useEffect } from "react";
import { Button, Card, NumberInput, Stack, Title } from "@mantine/core";
import { instantMs, useRestTimer, useWalkTimer, type CountdownData, type Instant } from "../../stores";
import { numberEntered } from "./numberInput";

interface CountdownCardProps {
  title: "Walk Timer" | "Rest Timer";
  state: CountdownData & { toggle: (end: Instant | null) => void; setStartTime: (seconds: number) => void };
}

/** A walk or rest countdown: set here, shown running on the scoreboard only. */
function CountdownCard({ title, state }: CountdownCardProps) {
  const { startTime, end, toggle, setStartTime } = state;
  const running = end !== null;

  // It stops itself once its end has passed, whichever match is shown meanwhile.
  useEffect(() => {
    if (end === null) return;
    const check = setInterval(() => {
      if (instantMs(end) <= Date.now()) toggle(null);
    }, 1000);
    return () => clearInterval(check);
  }, [end, toggle]);

  return (
    <Card withBorder aria-label={title}>
      <Stack gap="xs">
        <Title order={5}>{title}</Title>
        <NumberInput
          label="Timer length in seconds"
          value={startTime}
          disabled={running}
          onChange={(value) => setStartTime(numberEntered(value))}
        />
        <Button
          color={running ? "red" : undefined}
          onClick={() => toggle(running ? null : new Date(Date.now() + startTime * 1000))}
        >
          {running ? "Cancel" : "Start"} {title}
        </Button>
      </Stack>
    </Card>
  );
}

export function WalkTimer() {
  return <CountdownCard title="Walk Timer" state={useWalkTimer()} />;
}

export function RestTimer() {
  return <CountdownCard title="Rest Timer" state={useRestTimer()} />;
}
