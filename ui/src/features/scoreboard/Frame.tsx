import type { ReactNode } from "react";
import { useShallow } from "zustand/react/shallow";
import { useConfig, usePanelMeta, useShowPanel } from "../../stores";
import { Logo } from "./Logo";
import { COLOURS } from "./colours";
import { FitLines } from "./FitLines";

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
  const size = large ? "2.75em" : "2em";
  return (
    <div data-testid="panel-info" style={{ display: "flex", fontWeight: "bold", minHeight: 0 }}>
      <FitLines
        style={{ width: "30%" }}
        lines={[
          { text: meta.tatami, size: large ? "2.5em" : "2.25em" },
          { text: meta.eventClass, size },
          { text: meta.tournament, size },
          { text: meta.match, size },
        ]}
      />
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
    // The root size follows the window (see scoreboard.css), so every em and rem of the board does too.
    fontSize: `${fontScale / 100}rem`,
  } as const;

  if (!show) {
    return (
      <div data-testid="panel-logo-only" style={{ ...base, display: "flex", alignItems: "center", justifyContent: "center" }}>
        <Logo style={{ width: "80%" }} />
      </div>
    );
  }
  // The board keeps the shape of a 1920 by 1080 window: in a window of another shape it stands in the
  // middle, so nothing moves relative to the rest; the background, the side gradients and the
  // overlays still reach the window's edges.
  return (
    <div data-testid="panel-match" style={{ ...base, display: "flex", alignItems: "center", justifyContent: "center" }}>
      <div
        style={{
          boxSizing: "border-box",
          width: "min(100%, 120rem)",
          height: "min(100%, 67.5rem)",
          padding: `${padding}rem`,
          display: "grid",
          gridTemplateRows: "3fr 1fr",
          gap: "2.5rem",
        }}
      >
        <div style={{ minHeight: 0, position: "relative" }}>{children}</div>
        <InformationLine large={large} timer={timer} />
      </div>
      {overlays}
    </div>
  );
}
