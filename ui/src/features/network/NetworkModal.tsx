import { useEffect, useRef, useState } from "react";
import { Box, Group, Modal, Radio, Select, Stack, Switch, Text, TextInput, Title } from "@mantine/core";
import { useQueries, useQuery } from "@tanstack/react-query";
import QRCode from "qrcode";
import { invoke } from "../../platform";
import { queryKeys } from "../../queryKeys";
import { panelMeta, useConfig, usePanelMeta } from "../../stores";
import { externalScoreboardAddress, juryAddress, scoreBugAddress, soundsWith } from "./addresses";
import { ipsQuery } from "./queries";

const IP_DESCRIPTION =
  "Please select your network IP. Currently, we can't tell which one is the correct local network. Please try out the QR code to check whether the IP is the correct one. Usually, the correct IP is 192.x.x.x";
const TATAMI_DELAY_MS = 200;

function QrCanvas({ text, width, label }: { text: string; width: number; label: string }) {
  const canvas = useRef<HTMLCanvasElement>(null);
  useEffect(() => {
    if (!canvas.current) return;
    QRCode.toCanvas(canvas.current, text, { errorCorrectionLevel: "M", margin: 4, width, color: { dark: "#000000", light: "#ffffff" } }).catch(
      (error: unknown) => console.error("drawing a QR code", error),
    );
  }, [text, width]);
  return <canvas ref={canvas} aria-label={label} data-address={text} />;
}

/**
 * The panel behind an enlarged code is blurred slightly. The panel blurs itself rather than the
 * dialog's overlay blurring what is behind it: WebKitGTK without a GPU (software rendering) accepts
 * backdrop-filter, and reports it as supported, but never paints it, while filter works in both
 * engines, so both windows look alike.
 */
const BEHIND_ENLARGED_CODE = { content: { filter: "blur(2px)" } };

function JuryCode({ jury, address, enlarged, onEnlarged }: { jury: number; address: string; enlarged: boolean; onEnlarged: (open: boolean) => void }) {
  return (
    <Stack gap={4} align="center">
      <Text ta="center">Jury {jury}</Text>
      <Box style={{ cursor: "pointer" }} onClick={() => onEnlarged(true)}>
        <QrCanvas text={address} width={200} label={`Jury ${jury} QR code`} />
      </Box>
      <Modal opened={enlarged} onClose={() => onEnlarged(false)} title={`Jury ${jury}`} size="auto" keepMounted>
        <QrCanvas text={address} width={500} label={`Jury ${jury} QR code, enlarged`} />
      </Modal>
    </Stack>
  );
}

/** The mat's name: written once typing has paused, with the whole text; closing the panel writes it at once. */
function TatamiInput() {
  const [text, setText] = useState(() => panelMeta.use.getState().tatami);
  const pending = useRef<{ timer: ReturnType<typeof setTimeout>; value: string } | null>(null);
  const write = () => {
    if (pending.current === null) return;
    clearTimeout(pending.current.timer);
    const { value } = pending.current;
    pending.current = null;
    panelMeta.use.getState().setValue(() => ({ tatami: value }));
  };
  useEffect(() => write, []);
  return (
    <TextInput
      label="Tatami Name"
      value={text}
      onChange={(event) => {
        const value = event.currentTarget.value;
        setText(value);
        if (pending.current) clearTimeout(pending.current.timer);
        pending.current = { timer: setTimeout(write, TATAMI_DELAY_MS), value };
      }}
    />
  );
}

export function NetworkModal({ opened, onClose }: { opened: boolean; onClose: () => void }) {
  const { ip, juryCount, setValue } = useConfig();
  const sounds = usePanelMeta((state) => state.sounds);
  const ips = useQuery(ipsQuery);
  const [enlargedJury, setEnlargedJury] = useState<number | null>(null);
  const juries = Array.from({ length: juryCount }, (_, i) => i + 1);
  // Each jury's link carries a key that admits that jury alone.
  const juryKeys = useQueries({
    queries: juries.map((jury) => ({
      queryKey: queryKeys.juryKey(jury),
      queryFn: () => invoke<string>("get_jury_key", { jury }),
      staleTime: Infinity,
    })),
  });

  const setSound = (key: "addingScore" | "addingWarning", value: boolean) =>
    panelMeta.use.getState().setValue((state) => ({ sounds: soundsWith(state.sounds, key, value) }));

  return (
    <Modal
      opened={opened}
      onClose={onClose}
      title="Network Panel"
      fullScreen
      // Escape closes the enlarged code alone: both dialogs hear the key.
      closeOnEscape={enlargedJury === null}
      styles={enlargedJury !== null ? BEHIND_ENLARGED_CODE : undefined}
    >
      <Stack>
        <TatamiInput />
        <Title order={4}>Toggle Sounds</Title>
        <Switch label="Adding Score Notification" checked={sounds?.addingScore ?? false} onChange={(e) => setSound("addingScore", e.currentTarget.checked)} />
        <Switch
          label="Adding Warning Notification"
          checked={sounds?.addingWarning ?? false}
          onChange={(e) => setSound("addingWarning", e.currentTarget.checked)}
        />
        <Radio.Group label="Choose number of kata juries" value={String(juryCount)} onChange={(value) => setValue({ juryCount: Number(value) })}>
          <Group mt="xs">
            <Radio value="5" label="5 Juries" />
            <Radio value="7" label="7 Juries" />
          </Group>
        </Radio.Group>
        <Select
          label="Connection IP"
          description={IP_DESCRIPTION}
          data={[...new Set([...(ips.data ?? []), ...(ip ? [ip] : [])])]}
          value={ip}
          onDropdownOpen={() => void ips.refetch()}
          onChange={(value) => {
            if (value !== null) setValue({ ip: value });
          }}
        />
        {ip && (
          <>
            <Title order={4}>Scan Jury Panel QR Code</Title>
            {juryKeys.every((key) => key.data !== undefined) && (
              <Group gap="2.5rem" wrap="wrap">
                {juries.map((jury, i) => (
                  <JuryCode
                    key={jury}
                    jury={jury}
                    address={juryAddress(ip, jury, juryKeys[i]?.data ?? "")}
                    enlarged={enlargedJury === jury}
                    onEnlarged={(open) => setEnlargedJury(open ? jury : null)}
                  />
                ))}
              </Group>
            )}
          </>
        )}
        <Text fw={700}>Score Bug Stream Link</Text>
        <Text>Place this link to OBS or other streaming application to embed a score board in the broadcast.</Text>
        <Text fz="xl" fw={700}>
          {ip ? scoreBugAddress(ip) : ""}
        </Text>
        <Text fw={700}>External Scoreboard Stream Link</Text>
        <Text fz="xl" fw={700}>
          {ip ? externalScoreboardAddress(ip) : ""}
        </Text>
      </Stack>
    </Modal>
  );
}
