import { Button, Group, Radio, Stack } from "@mantine/core";
import { useKataMatch, type KataScoringMode } from "../../../stores";
import { chooseScoringMode } from "./juryActions";
import type { JuryPlaceProps } from "./places";

const METHODS: { mode: KataScoringMode; label: string }[] = [
  { mode: "number", label: "Number" },
  { mode: "vote", label: "Vote (2026)" },
  { mode: "flag", label: "Flag" },
];

/** How the juries score this match; the flag count lives in the store only. */
export function ScoringMethod({ info }: JuryPlaceProps) {
  const matchNodeId = info.bracket.id;
  const mode = useKataMatch((s) => s.scoringMode);
  const flags = useKataMatch((s) => s.flags);
  const setFlags = useKataMatch((s) => s.setFlags);
  return (
    <Stack gap="xs">
      <Group gap={4} wrap="nowrap">
        {METHODS.map((method) => (
          <Button key={method.mode} size="xs" px={6} style={{ flex: "1 1 auto" }} variant={mode === method.mode ? "filled" : "outline"} onClick={() => chooseScoringMode(matchNodeId, method.mode)}>
            {method.label}
          </Button>
        ))}
      </Group>
      {mode === "flag" && (
        <Radio.Group label="Number of flags" value={String(flags)} onChange={(value) => setFlags(Number(value))}>
          <Group gap="md" mt="xs">
            {[3, 5, 7].map((count) => (
              <Radio key={count} value={String(count)} label={`${count} flags`} />
            ))}
          </Group>
        </Radio.Group>
      )}
    </Stack>
  );
}
