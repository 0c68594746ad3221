import { useEffect, useState } from "react";
import { instantMs, type Instant } from "../../stores";

/**
 * Milliseconds left until `end`, refreshed every `interval` ms while it is set; the interval is
 * cleared as soon as `end` is gone or reached. Null while `end` is null.
 */
export function useTimeLeft(end: Instant | null | undefined, interval: number): number | null {
  const endMs = end === null || end === undefined ? null : instantMs(end);
  const left = () => (endMs === null || Number.isNaN(endMs) ? null : Math.max(0, endMs - Date.now()));
  const [value, setValue] = useState(left);

  useEffect(() => {
    setValue(left());
    if (endMs === null) return;
    const timer = setInterval(() => {
      const now = left();
      setValue(now);
      if (now === null || now <= 0) clearInterval(timer);
    }, interval);
    return () => clearInterval(timer);
  }, [endMs, interval]);

  return value;
}
