import { useEffect, type ReactNode } from "react";
import { Box, Button, Divider, Group, Stack, Text, Tooltip } from "@mantine/core";
import { IconArrowsExchange, IconDeviceDesktop, IconMaximize } from "@tabler/icons-react";
import type { MatchKind } from "../../routes/searchParams";
import { panelWindow, useControllerOrientation, usePanelWindow, useShowPanel, useViewingPanelOrientation } from "../../stores";
import { NetworkButton } from "../network/NetworkButton";
import { openOrCloseScoreboard, toggleScoreboardFullScreen, useScoreboardWindowFollow } from "../scoreboard/scoreboardWindow";
import { MedalListButton } from "./MedalListButton";
import { PanelConfigButton } from "./PanelConfigDialog";

function HeaderGroup({ caption, children }: { caption: string; children: ReactNode }) {
  return (
    <Stack gap={4} role="group" aria-label={caption}>
      <Text size="xs" c="dimmed">
        {caption}
      </Text>
      <Group gap="xs">{children}</Group>
    </Stack>
  );
}

function DualDisplayButtons({ kind }: { kind: MatchKind }) {
  const opened = usePanelWindow((state) => state.opened);
  const { show, toggle: toggleShow } = useShowPanel();
  const toggleViewing = useViewingPanelOrientation((state) => state.toggle);
  const run = (action: () => Promise<void>) => () => void action().catch((error) => console.error("the scoreboard window", error));

  return (
    <>
      <Button size="xs" color={opened ? "red" : undefined} leftSection={<IconDeviceDesktop size={14} />} onClick={run(openOrCloseScoreboard)}>
        {opened ? "Close" : "Open"} Panel
      </Button>
      {opened && (
        <>
          {kind !== "kata" && (
            <Button size="xs" variant="default" leftSection={<IconArrowsExchange size={14} />} onClick={toggleViewing}>
              Switch Orientation
            </Button>
          )}
          <Tooltip label="You can press CTRL + ALT + F to toggle fullscreen after you click the panel window.">
            <Button size="xs" variant="default" leftSection={<IconMaximize size={14} />} onClick={run(toggleScoreboardFullScreen)}>
              Toggle Fullscreen
            </Button>
          </Tooltip>
          <Button size="xs" color={show ? "red" : "green"} onClick={() => toggleShow()}>
            {show ? "Hide" : "Show"} Panel
          </Button>
        </>
      )}
    </>
  );
}

/** The operator window's dark bar: information, the scoreboard's settings and the second display. */
export function ControllerHeader({ kind, eventClassId }: { kind: MatchKind; eventClassId: number }) {
  const scoreboardType = usePanelWindow((state) => state.type);
  const toggleOrientation = useControllerOrientation((state) => state.toggle);
  useScoreboardWindowFollow();

  useEffect(() => {
    if (scoreboardType !== kind) panelWindow.use.getState().setType(kind);
  }, [scoreboardType, kind]);

  return (
    <Box component="header" bg="dark.8" px="md" py="xs">
      <Group justify="flex-end" gap="md" align="flex-end">
        <HeaderGroup caption="Information">
          <MedalListButton eventClassId={eventClassId} />
        </HeaderGroup>
        <Divider orientation="vertical" />
        <HeaderGroup caption="Control Panel Settings">
          <PanelConfigButton />
          <NetworkButton />
          <Button size="xs" variant="default" leftSection={<IconArrowsExchange size={14} />} onClick={toggleOrientation}>
            Switch Orientation
          </Button>
        </HeaderGroup>
        <Divider orientation="vertical" />
        <HeaderGroup caption="Dual Display Settings">
          <DualDisplayButtons kind={kind} />
        </HeaderGroup>
      </Group>
    </Box>
  );
}
