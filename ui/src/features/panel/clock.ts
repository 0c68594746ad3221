import { useEffect, useReducer } from "react";
import { instantMs, type Instant } from "../../stores";

/**
 * Milliseconds left until `end`, drawn again every `interval` ms while it is set; the interval is
 * cleared as soon as `end` is gone or reached. Null while `end` is null. Worked out at each drawing,
 * so a start or a stop is shown at once, never one tick late.
 */
export function useTimeLeft(end: Instant | null | undefined, interval: number): number | null {
  const endMs = end === null || end === undefined ? null : instantMs(end);
  const [, redraw] = useReducer((n: number) => n + 1, 0);

  useEffect(() => {
    if (endMs === null || Number.isNaN(endMs)) return;
    const timer = setInterval(() => {
      redraw();
      if (endMs - Date.now() <= 0) clearInterval(timer);
    }, interval);
    return () => clearInterval(timer);
  }, [endMs, interval]);

  return endMs === null || Number.isNaN(endMs) ? null : Math.max(0, endMs - Date.now());
}
