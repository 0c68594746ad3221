import { cloneElement, useState, type MouseEvent, type ReactElement } from "react";
import { Button, Group, Modal } from "@mantine/core";

interface ConfirmActionProps {
  trigger: ReactElement<{ onClick?: (event: MouseEvent) => void }>;
  onConfirm: () => void;
}

/** Asks "Are you sure?" when the trigger is pressed; only "Yes" runs the action. */
export function ConfirmAction({ trigger, onConfirm }: ConfirmActionProps) {
  const [opened, setOpened] = useState(false);
  return (
    <>
      {cloneElement(trigger, { onClick: () => setOpened(true) })}
      <Modal opened={opened} onClose={() => setOpened(false)} title="Are you sure?" centered>
        <Group justify="flex-end" gap="xs">
          <Button variant="outline" onClick={() => setOpened(false)}>
            No
          </Button>
          <Button
            onClick={() => {
              setOpened(false);
              onConfirm();
            }}
          >
            Yes
          </Button>
        </Group>
      </Modal>
    </>
  );
}
