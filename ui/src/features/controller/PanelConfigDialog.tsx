import { useState } from "react";
import { Button, Group, Modal, NumberInput, Radio, Stack } from "@mantine/core";
import { IconSettings } from "@tabler/icons-react";
import { useConfig } from "../../stores";
import { numberEntered } from "../match/numberInput";

const MAX_FONT_SCALE = 200;

/** The scoreboard's look, written straight into the panel configuration on every change. */
export function PanelConfigButton() {
  const [opened, setOpened] = useState(false);
  const { padding, fontScale, announcementTimeLength, useVr, setValue } = useConfig();
  return (
    <>
      <Button size="xs" variant="default" leftSection={<IconSettings size={14} />} onClick={() => setOpened(true)}>
        Screen Configuration
      </Button>
      <Modal opened={opened} onClose={() => setOpened(false)} title="Panel Configuration">
        <Stack>
          <NumberInput label="Panel padding" value={padding} onChange={(v) => setValue({ padding: numberEntered(v) })} />
          <NumberInput
            label="Panel font size scale"
            leftSection="%"
            value={fontScale}
            onChange={(v) => setValue({ fontScale: Math.min(MAX_FONT_SCALE, numberEntered(v)) })}
          />
          <NumberInput
            label="Announcement Overlay Display Time (In Seconds)"
            min={0}
            value={announcementTimeLength}
            onChange={(v) => setValue({ announcementTimeLength: Math.max(0, numberEntered(v)) })}
          />
          <Radio.Group label="Enable VR Feature" value={useVr ? "1" : "0"} onChange={(v) => setValue({ useVr: v === "1" })}>
            <Group mt="xs">
              <Radio value="0" label="Disable" />
              <Radio value="1" label="Enable" />
            </Group>
          </Radio.Group>
        </Stack>
      </Modal>
    </>
  );
}
