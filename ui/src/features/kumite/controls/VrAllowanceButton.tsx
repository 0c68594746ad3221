import { Button, Group } from "@mantine/core";

/** "Allow VR" / "Disallow VR": the side's video-review allowance. */
export function VrAllowanceButton({ allowVr, mirrored, onToggle }: { allowVr: boolean; mirrored: boolean; onToggle: () => void }) {
  return (
    <Group justify={mirrored ? "flex-end" : "flex-start"}>
      <Button variant="light" onClick={onToggle}>
        {allowVr ? "Disallow" : "Allow"} VR
      </Button>
    </Group>
  );
}
