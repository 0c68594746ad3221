import { Button, Group } from "@mantine/core";
import type { Side } from "../../../api";
import { useKataMatch } from "../../../stores";
import { chooseFlags } from "./juryActions";

/** The flags a side received; the buttons up to its count are drawn lighter. */
export function FlagButtons({ side }: { side: Side }) {
  const flags = useKataMatch((s) => s.flags);
  const total = useKataMatch((s) => s[side].totalScore);
  return (
    <Group gap="xs" grow aria-label={`${side.toUpperCase()} flags`}>
      {Array.from({ length: flags }, (_, i) => i + 1).map((count) => (
        <Button key={count} color={total !== null && count <= total ? "quor-primary.3" : "quor-primary.8"} onClick={() => void chooseFlags(side, count)}>
          {count}
        </Button>
      ))}
    </Group>
  );
}
