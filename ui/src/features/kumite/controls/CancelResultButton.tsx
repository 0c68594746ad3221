import { useState } from "react";
import { Button, Popover, Stack, Text } from "@mantine/core";

/** "Cancel Result", asking "Are you sure?" in a pop-over whose "Yes" cancels. */
export function CancelResultButton({ onConfirm }: { onConfirm: () => void }) {
  const [opened, setOpened] = useState(false);
  return (
    <Popover opened={opened} onChange={setOpened} withArrow shadow="md">
      <Popover.Target>
        <Button size="lg" color="red" fullWidth onClick={() => setOpened((open) => !open)}>
          Cancel Result
        </Button>
      </Popover.Target>
      <Popover.Dropdown>
        <Stack gap="xs" align="center">
          <Text size="sm">Are you sure?</Text>
          <Button
            size="compact-sm"
            color="red"
            onClick={() => {
              setOpened(false);
              onConfirm();
            }}
          >
            Yes
          </Button>
        </Stack>
      </Popover.Dropdown>
    </Popover>
  );
}
