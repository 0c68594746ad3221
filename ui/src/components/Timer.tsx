import { useEffect, useRef, useState } from "react";
import { Text, type MantineSize } from "@mantine/core";
import { invoke } from "../platform";
import { instantMs, type Instant } from "../stores";
import { countdownTick, formatMinutesSeconds, tenthsOf, timerLook, type SoundMarks } from "./timerDisplay";
import "./timer.css";

export interface TimerProps {
  /** Milliseconds shown while the timer stands. */
  time: number;
  /** The instant the running timer reaches zero; none while it stands. */
  end?: Instant | null;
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
 * running timer is computed from its end instant on every tick, so two windows show the same time
 * without talking and a late tick never drifts it.
 */
export function Timer({ time, end = null, onEnd, onChange, sound = false, fontSize = "4rem" }: TimerProps) {
  const [shown, setShown] = useState(time);
  const endMs = end === null ? null : instantMs(end);
  const callbacks = useRef({ onEnd, onChange, sound });
  callbacks.current = { onEnd, onChange, sound };

  useEffect(() => {
    if (endMs === null) return;
    // A new run plays its signals anew.
    let marks: SoundMarks = { fifteen: false, over: false };
    const tick = () => {
      const n = endMs - Date.now();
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
  }, [endMs]);

  useEffect(() => {
    if (endMs === null) setShown(time);
  }, [time, endMs]);

  const look = timerLook(shown, endMs !== null);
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
