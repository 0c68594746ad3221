import { memo, useEffect, useRef, useState } from "react";
import { ActionIcon, Box, Button, Group, Popover, Select, Stack, Text, Tooltip } from "@mantine/core";
import { IconPlayerPauseFilled, IconPlayerPlayFilled, IconRotateClockwise } from "@tabler/icons-react";
import { onCloseRequested, patchStore, webStorage } from "../../platform";
import { matchRun, timerPanel, useTimerPanel } from "../../stores";
import { Timer } from "../../components/Timer";
import "./matchTimer.css";
import { createSavedTimes, type TimerKind } from "./savedTime";
import { ADJUSTMENTS, TIMER_PRESETS, adjustedTime, presetChoice } from "./timerRules";

/** The saved match times of this window, over the web storage every window shares. */
export const savedTimes = createSavedTimes(webStorage);

interface MatchTimerProps {
  kind: TimerKind;
  /** The match (or, for a team match, the bout) whose time this is. */
  id: string;
  /** Offer the button that shows or hides the timer on the scoreboard. */
  offerShow?: boolean;
}

const PRESET_DATA = TIMER_PRESETS.map((preset) => ({ value: String(preset.ms), label: preset.label }));

/**
 * Stops a running timer where it is; the time left, or null when it was standing. The time left is
 * this window's count, on the clock that never steps, not the stored end against the wall clock.
 */
function pause(): number | null {
  const { end, toggle } = timerPanel.use.getState();
  if (end === null) return null;
  const left = matchRun.left();
  if (left === null) {
    // An end this window could not believe (see RunClock): stopped, with the time it had before.
    toggle(null, timerPanel.use.getState().remainingTime);
    return null;
  }
  toggle(null, left);
  return left;
}

// Memoised: it stands beside the match's cards, which render again on every point, and its presets
// list, popover and tooltips are among the heaviest parts of the operator window. It follows the
// timer's store itself and needs nothing of the points.
export const MatchTimer = memo(function MatchTimer({ kind, id, offerShow = false }: MatchTimerProps) {
  const { show, startTime, remainingTime, end, toggle, setStartTime, setShow } = useTimerPanel();
  const running = end !== null;
  const match = useRef({ kind, id });
  match.current = { kind, id };

  // Closing the window keeps the time of a running match: paused, written, then the window goes.
  useEffect(
    () =>
      onCloseRequested(async () => {
        const left = pause();
        if (left === null) return;
        // The store's own patch is sent in its turn, which a destroyed page may never reach: the
        // stopped timer is handed to the native side here, before the window goes.
        await Promise.all([
          savedTimes.write(match.current.kind, match.current.id, left),
          patchStore("timerPanel", { end: null, remainingTime: left }).catch((error: unknown) => console.error("stopping the timer", error)),
        ]);
      }),
    [],
  );

  const adjust = (deltaMs: number) => {
    if (running) return;
    const next = adjustedTime(remainingTime, deltaMs, running);
    toggle(null, next);
    void savedTimes.write(kind, id, next);
  };

  const playOrPause = () => {
    if (running) {
      const left = pause();
      if (left !== null) void savedTimes.write(kind, id, left);
    } else {
      toggle(new Date(Date.now() + remainingTime), 0);
    }
  };

  const [confirmingReset, setConfirmingReset] = useState(false);
  const reset = () => {
    void savedTimes.remove(kind, id);
    toggle(null, timerPanel.use.getState().startTime);
    setConfirmingReset(false);
  };

  const ended = () => {
    void savedTimes.remove(kind, id);
    toggle(null, 0);
  };

  const ticked = (ms: number) => {
    // The last ticks (0 and below) are the end's business: it removes the time.
    if (ms > 0) void savedTimes.write(kind, id, ms);
  };

  const adjustments = (buttons: readonly { label: string; ms: number }[]) => (
    <Stack gap={4} style={{ visibility: running ? "hidden" : "visible" }}>
      {buttons.map((button) => (
        <Button key={button.label} size="compact-xs" variant="default" onClick={() => adjust(button.ms)}>
          {button.label}
        </Button>
      ))}
    </Stack>
  );

  return (
    <Stack gap="sm" align="center" aria-label="Match timer" className="match-timer">
      {offerShow && (
        <Button size="xs" variant="light" onClick={() => setShow(!show)}>
          {show ? "Hide" : "Show"} Timer
        </Button>
      )}
      <Group gap="md" wrap="nowrap" align="center">
        {adjustments(ADJUSTMENTS.lower)}
        <Timer time={remainingTime} end={end} clock={matchRun} onEnd={ended} onChange={ticked} fontSize="4.5rem" />
        {adjustments(ADJUSTMENTS.raise)}
      </Group>
      <Tooltip label="Please reset the timer first" disabled={!running}>
        <Box w="12rem">
          <Select
            aria-label="Timer preset"
            data={PRESET_DATA}
            value={String(startTime)}
            allowDeselect={false}
            // The list is made when it is opened: kept ready while closed, its placement was worked
            // out, with a full style and layout pass, each time a match was shown.
            comboboxProps={{ keepMounted: false }}
            disabled={running}
            onChange={(value) => {
              if (value !== null) setStartTime(presetChoice(startTime, Number(value), running));
            }}
          />
        </Box>
      </Tooltip>
      <Group w="100%" justify="center" pos="relative">
        <ActionIcon size={64} radius="xl" aria-label={running ? "Pause timer" : "Start timer"} onClick={playOrPause}>
          {running ? <IconPlayerPauseFilled size={32} /> : <IconPlayerPlayFilled size={32} />}
        </ActionIcon>
        <Box pos="absolute" right={0}>
          <Popover withArrow shadow="md" position="bottom-end" opened={confirmingReset} onChange={setConfirmingReset}>
            <Popover.Target>
              <ActionIcon color="red" radius="xl" aria-label="Reset timer" onClick={() => setConfirmingReset((open) => !open)}>
                <IconRotateClockwise size={16} />
              </ActionIcon>
            </Popover.Target>
            <Popover.Dropdown>
              <Stack gap="xs">
                <Text size="sm">Are you sure you want to reset the timer?</Text>
                <Button size="compact-sm" color="red" onClick={reset}>
                  Reset
                </Button>
              </Stack>
            </Popover.Dropdown>
          </Popover>
        </Box>
      </Group>
    </Stack>
  );
});
