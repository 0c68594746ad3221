import { memo } from "react";
import { Button, Group } from "@mantine/core";
import { rowDirection, shade } from "./layout";

export type Mark = "sensu" | "vr" | "knockout";

export interface MarkButtonsProps {
  marks: Record<Mark, boolean>;
  useVr: boolean;
  mirrored: boolean;
  onToggle: (mark: Mark) => void;
}

const MARKS: readonly { mark: Mark; label: string }[] = [
  { mark: "sensu", label: "Sensu" },
  { mark: "vr", label: "VR" },
  { mark: "knockout", label: "Knockout" },
];

/** "Sensu", "VR" (only when video review is used) and "Knockout", lit while their mark is on. */
export const MarkButtons = memo(function MarkButtons({ marks, useVr, mirrored, onToggle }: MarkButtonsProps) {
  return (
    <Group gap="xs" grow wrap="nowrap" style={{ flexDirection: rowDirection(mirrored) }}>
      {MARKS.filter(({ mark }) => useVr || mark !== "vr").map(({ mark, label }) => (
        <Button key={mark} size="lg" px="xs" color={shade(marks[mark])} aria-pressed={marks[mark]} onClick={() => onToggle(mark)}>
          {label}
        </Button>
      ))}
    </Group>
  );
});
