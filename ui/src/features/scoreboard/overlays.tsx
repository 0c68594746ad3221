import type { CSSProperties, ReactNode } from "react";
import type { Side } from "../../api";
import { restRun, useRestTimer, useRunLeft, useWalkTimer, walkRun, type Instant, type RunClock } from "../../stores";
import { countdownText, winnerLabel } from "./rules";
import { SIDE_COLOURS, translucent } from "./colours";
import { inCapitals } from "../../components/names";

/** A layer over the whole scoreboard; later ones lie above earlier ones. */
export function Overlay({ label, background, style, children }: { label: string; background: string; style?: CSSProperties; children: ReactNode }) {
  return (
    <div
      aria-label={label}
      style={{
        position: "absolute",
        inset: 0,
        // Above everything drawn on the board (the knockout count lies over its side only).
        zIndex: 10,
        background,
        display: "flex",
        flexDirection: "column",
        alignItems: "center",
        justifyContent: "center",
        ...style,
      }}
    >
      {children}
    </div>
  );
}

export const sideOverlay = (side: Side) => translucent(SIDE_COLOURS[side].card, 95);

/** The winner's name and side, in capitals (the name's as its script writes them), the name in its own direction. */
export function WinnerOverlay({ side, name }: { side: Side; name: string }) {
  const text = { fontSize: "8rem", fontWeight: "bold", textTransform: "uppercase", textAlign: "center" } as const;
  return (
    <Overlay label="Winner" background={sideOverlay(side)} style={{ gap: "4rem" }}>
      <div dir="auto" style={{ ...text, textTransform: "none" }}>
        {inCapitals(name)}
      </div>
      <div style={text}>{winnerLabel(side)}</div>
    </Overlay>
  );
}

function Countdown({ label, clock, end, form }: { label: string; clock: RunClock; end: Instant | null; form: "clock" | "seconds" }) {
  const left = useRunLeft(clock, end, 1000);
  if (left === null || left <= 0) return null;
  return (
    <Overlay label={label} background="rgb(0 0 0 / 60%)">
      <div className="scoreboard-timer-font" style={{ fontSize: "12rem" }}>
        {countdownText(left, form)}
      </div>
    </Overlay>
  );
}

export function RestTimerOverlay() {
  const end = useRestTimer((s) => s.end);
  return <Countdown label="Rest timer" clock={restRun} end={end} form="clock" />;
}

export function WalkTimerOverlay() {
  const end = useWalkTimer((s) => s.end);
  return <Countdown label="Walk timer" clock={walkRun} end={end} form="seconds" />;
}
