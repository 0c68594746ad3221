import type { ReactNode } from "react";
import { useShallow } from "zustand/react/shallow";
import { useConfig, usePanelMeta, useShowPanel } from "../../stores";
import { Logo } from "./Logo";
import { COLOURS } from "./colours";

interface FrameProps {
  /** The kumite layouts print the header texts larger. */
  large?: boolean;
  /** The information line's centre. */
  timer: ReactNode;
  /** The match, in the upper row. */
  children: ReactNode;
  /** Laid over both rows, bottom to top. */
  overlays?: ReactNode;
}

function InformationLine({ large, timer }: { large: boolean; timer: ReactNode }) {
  const meta = usePanelMeta(
    useShallow((s) => ({ tatami: s.tatami, eventClass: s.eventClass, tournament: s.tournament, match: s.match })),
  );
  const line = large ? { fontSize: "2.75em", lineHeight: "1.2em" } : { fontSize: "2em" };
  return (
    <div data-testid="panel-info" style={{ display: "flex", fontWeight: "bold", minHeight: 0 }}>
      <div style={{ width: "30%", display: "flex", flexDirection: "column" }}>
        <div style={{ fontSize: large ? "2.5em" : "2.25em" }}>{meta.tatami}</div>
        <div style={line}>{meta.eventClass}</div>
        <div style={line}>{meta.tournament}</div>
        <div style={line}>{meta.match}</div>
      </div>
      <div style={{ width: "40%", fontSize: "8em", display: "flex", justifyContent: "center" }}>{timer}</div>
      <div style={{ width: "30%", display: "flex", justifyContent: "flex-end", alignItems: "flex-start" }}>
        <Logo style={{ width: "66.667%" }} />
      </div>
    </div>
  );
}

/**
 * The scoreboard's frame: only the logo while the match is hidden; else the match over the
 * information line (3 : 1), with the overlays over both.
 */
export function Frame({ large = false, timer, children, overlays }: FrameProps) {
  const show = useShowPanel((s) => s.show);
  const { padding, fontScale } = useConfig(useShallow((s) => ({ padding: s.padding, fontScale: s.fontScale })));
  const base = {
    position: "fixed",
    inset: 0,
    overflow: "hidden",
    background: COLOURS.background,
    color: "white",
    fontSize: `${(16 * fontScale) / 100}px`,
  } as const;

  if (!show) {
    return (
      <div data-testid="panel-logo-only" style={{ ...base, display: "flex", alignItems: "center", justifyContent: "center" }}>
        <Logo style={{ width: "80%" }} />
      </div>
    );
  }
  return (
    <div
      data-testid="panel-match"
      style={{
        ...base,
        boxSizing: "border-box",
        padding: `${padding}rem`,
        display: "grid",
        gridTemplateRows: "3fr 1fr",
        gap: "2.5rem",
      }}
    >
      <div style={{ minHeight: 0, position: "relative" }}>{children}</div>
      <InformationLine large={large} timer={timer} />
      {overlays}
    </div>
  );
}
