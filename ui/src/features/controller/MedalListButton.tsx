import { useState } from "react";
import { Button, Modal } from "@mantine/core";
import { IconMedal } from "@tabler/icons-react";
import { MedalList } from "../event-class/MedalList";

export function MedalListButton({ eventClassId }: { eventClassId: number }) {
  const [opened, setOpened] = useState(false);
  return (
    <>
      <Button size="xs" variant="default" leftSection={<IconMedal size={14} />} onClick={() => setOpened(true)}>
        Medal List
      </Button>
      <Modal opened={opened} onClose={() => setOpened(false)} title="Medal List" size="xl">
        {opened && <MedalList eventClassId={eventClassId} />}
      </Modal>
    </>
  );
}
