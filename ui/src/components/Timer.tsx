import { useEffect, useRef, useState } from "react";
import { Text, type MantineSize } from "@mantine/core";
import { invoke } from "../platform";
import type { Instant, RunClock } from "../stores";
import { countdownTick, formatMinutesSeconds, tenthsOf, timerLook, type SoundMarks } from "./timerDisplay";
import "./timer.css";

export interface TimerProps {
  /** Milliseconds shown while the timer stands. */
  time: number;
  /** The instant the running timer reaches zero; none while it stands. */
  end?: Instant | null;
  /** How this window counts the timer's runs (the store's, anchored as it learned each end). */
  clock: RunClock;
  onEnd?: () => void;
  /** The milliseconds left, on every tick. */
  onChange?: (ms: number) => void;
  /** The 15-second and time-over signals; only the scoreboard turns them on. */
  sound?: boolean;
  fontSize?: MantineSize | string;
}

const COLOURS = { primary: "var(--quor-primary-text)", red: "var(--mantine-color-red-6)", default: undefined };

/**
 * The operator window's countdown display; the scoreboard draws its own with the same rules. A
 * running timer is computed from its end on every tick, counted on the clock that never steps, so
 * two windows show the same time without talking, a late tick never drifts it and a step of the
 * wall clock changes nothing.
 */
export function Timer({ time, end = null, clock, onEnd, onChange, sound = false, fontSize = "4rem" }: TimerProps) {
  const [shown, setShown] = useState(time);
  const running = end !== null && clock.running;
  const run = clock.run;
  const callbacks = useRef({ onEnd, onChange, sound });
  callbacks.current = { onEnd, onChange, sound };

  useEffect(() => {
    if (!running) return;
    // A new run plays its signals anew; an end written again after a step is the same run.
    let marks: SoundMarks = { fifteen: false, over: !clock.heard };
    const tick = () => {
      const n = clock.left();
      // Stopped since the last drawing: the stop's own drawing follows, and this is no end.
      if (n === null) return;
      const step = countdownTick(n, marks, callbacks.current.sound);
      marks = step.marks;
      for (const filename of step.play) invoke("play_audio", { filename }).catch(() => undefined);
      setShown(step.shown);
      callbacks.current.onChange?.(n);
      if (step.ended) {
        clearInterval(ticker);
        callbacks.current.onChange?.(0);
        callbacks.current.onEnd?.();
      }
    };
    const ticker = setInterval(tick, 100);
    return () => clearInterval(ticker);
  }, [clock, running, run]);

  useEffect(() => {
    if (!running) setShown(time);
  }, [time, running]);

  const look = timerLook(shown, running);
  return (
    <Text
      component="span"
      className="quorvanel-timer"
      data-blink={look.blink}
      data-colour={look.colour}
      aria-label="Timer"
      fz={fontSize}
      c={COLOURS[look.colour]}
    >
      {formatMinutesSeconds(shown)}
      <sup>.{tenthsOf(shown)}</sup>
    </Text>
  );
}
