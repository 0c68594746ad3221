import { useEffect, useRef } from "react";
import { useShallow } from "zustand/react/shallow";
import { matchRun, useRunLeft, useTimerPanel } from "../../stores";
import { countdownTick, formatMinutesSeconds, tenthsOf, timerLook, type SoundMarks } from "../../components/timerDisplay";
import { playSound } from "./sound";
import { COLOURS } from "./colours";

const TEXT_COLOUR = { primary: COLOURS.primary, red: COLOURS.timerWarning, default: "white" } as const;

interface MatchTimerProps {
  /** Only the scoreboard plays the timer's signals, and only while it draws the timer. */
  sound: boolean;
  /** Kept in place (and counting, with its sounds) but not seen. */
  invisible?: boolean;
  /** Told whether the match time has ended (the timer blinks at zero). */
  onEnded?: (ended: boolean) => void;
}

/** The match timer: minutes, seconds and tenths, counting down to `end` while it runs. */
export function MatchTimer({ sound, invisible = false, onEnded }: MatchTimerProps) {
  const { end, remainingTime, startTime } = useTimerPanel(
    useShallow((s) => ({ end: s.end, remainingTime: s.remainingTime, startTime: s.startTime })),
  );
  const left = useRunLeft(matchRun, end, 100);
  const running = left !== null;
  // A stored run this window cannot believe (see RunClock) is shown as a timer not started.
  const unbelieved = end !== null && !running;
  const ms = Math.max(0, left ?? (unbelieved ? startTime : (remainingTime ?? startTime)));
  const ended = ms <= 0;

  // Each signal once per run, at its time: an end written again after a clock's step is the same
  // run. A run this board learned of only once it was over (the board opened late) plays nothing.
  const run = matchRun.run;
  const played = useRef<SoundMarks>({ fifteen: false, over: false });
  useEffect(() => {
    played.current = { fifteen: false, over: !matchRun.heard };
  }, [run]);
  useEffect(() => {
    if (!sound || left === null) return;
    const due = countdownTick(left, played.current, true);
    played.current = due.marks;
    for (const file of due.play) playSound(file);
  }, [sound, left]);

  useEffect(() => onEnded?.(ended), [ended, onEnded]);

  return (
    <div
      data-testid="panel-timer"
      data-box="timer"
      className={ended ? "scoreboard-timer-font blink" : "scoreboard-timer-font"}
      style={{ color: TEXT_COLOUR[timerLook(ms, running).colour], visibility: invisible ? "hidden" : undefined, whiteSpace: "nowrap" }}
    >
      {formatMinutesSeconds(ms)}
      <sup style={{ fontSize: "0.75em" }}>.{tenthsOf(ms)}</sup>
    </div>
  );
}
