import type { CSSProperties, ReactNode } from "react";
import type { Side } from "../../api";
import { useRestTimer, useWalkTimer } from "../../stores";
import { useTimeLeft } from "./clock";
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

function Countdown({ label, end, form }: { label: string; end: unknown; form: "clock" | "seconds" }) {
  const left = useTimeLeft(end as string | Date | null, 1000);
  if (left === null || left <= 0) return null;
  return (
    <Overlay label={label} background="rgb(0 0 0 / 60%)">
      <div className="panel-timer-font" style={{ fontSize: "12rem" }}>
        {countdownText(left, form)}
      </div>
    </Overlay>
  );
}

export function RestTimerOverlay() {
  const end = useRestTimer((s) => s.end);
  return <Countdown label="Rest timer" end={end} form="clock" />;
}

export function WalkTimerOverlay() {
  const end = useWalkTimer((s) => s.end);
  return <Countdown label="Walk timer" end={end} form="seconds" />;
}
