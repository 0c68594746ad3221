import { ActionIcon } from "@mantine/core";
import { IconNetwork } from "@tabler/icons-react";

/** The network panel's button; the panel itself comes with its own screen. */
export function NetworkButton() {
  return (
    <ActionIcon variant="default" size="lg" aria-label="Network" disabled>
      <IconNetwork size={18} />
    </ActionIcon>
  );
}
