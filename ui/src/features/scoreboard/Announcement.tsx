import { useEffect, useRef, useState } from "react";
import type { Side } from "../../api";
import { useConfig, useTimerPanel } from "../../stores";
import { announcementChange, type AnnouncedSide, type Announcement } from "./rules";
import { Overlay, sideOverlay } from "./overlays";
import { SIDE_COLOURS } from "./colours";
import { SensuMark } from "./kumite/SensuMark";

export const TIMER_TOGGLED = "timer-toggled";

/** Tells the page's announcement that the timer was started or stopped (and once on first show). */
export function useTimerToggledSignal(): void {
  const end = useTimerPanel((s) => s.end);
  useEffect(() => {
    document.dispatchEvent(new Event(TIMER_TOGGLED));
  }, [end]);
}

interface AnnouncementOverlayProps {
  sides: Record<Side, AnnouncedSide>;
  /** A new value is a new match: its memory is taken afresh and nothing of it is announced. */
  matchKey: string;
}

function Content({ announcement }: { announcement: Announcement }) {
  const big = { fontSize: "15rem", fontWeight: "bold" } as const;
  switch (announcement.kind) {
    case "sensu":
      return (
        <div
          style={{
            position: "relative",
            width: "24rem",
            height: "24rem",
            background: SIDE_COLOURS[announcement.side].scoreBox,
            borderRadius: "2rem",
            display: "flex",
            alignItems: "center",
            justifyContent: "center",
            fontSize: "14rem",
            fontWeight: "bold",
          }}
        >
          {announcement.score}
          {announcement.sensu && <SensuMark size="4rem" />}
        </div>
      );
    case "vr":
      return <div style={{ fontSize: "14rem", fontWeight: "bold" }}>VR</div>;
    case "text":
      return <div style={big}>{announcement.text}</div>;
  }
}

/** One announcement at a time, for the configured seconds; starting or stopping the timer hides it. */
export function AnnouncementOverlay({ sides, matchKey }: AnnouncementOverlayProps) {
  const seconds = useConfig((s) => s.announcementTimeLength);
  const memory = useRef({ matchKey, sides });
  const [shown, setShown] = useState<Announcement | null>(null);

  useEffect(() => {
    const before = memory.current;
    memory.current = { matchKey, sides };
    if (before.matchKey !== matchKey) return;
    const change = announcementChange(before.sides, sides);
    if (change === null) return;
    setShown("show" in change ? change.show : null);
  }, [matchKey, sides]);

  useEffect(() => {
    if (shown === null || shown.kind === "vr") return;
    const timer = setTimeout(() => setShown(null), seconds * 1000);
    return () => clearTimeout(timer);
  }, [shown, seconds]);

  useEffect(() => {
    const hide = () => setShown(null);
    document.addEventListener(TIMER_TOGGLED, hide);
    return () => document.removeEventListener(TIMER_TOGGLED, hide);
  }, []);

  if (shown === null) return null;
  return (
    <Overlay label="Announcement" background={sideOverlay(shown.side)}>
      <Content announcement={shown} />
    </Overlay>
  );
}
