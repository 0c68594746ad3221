// Timing marks of the class screen's trees, for the browser tests and the benchmarks. They are
// left in the page's performance timeline until someone clears them, and a node leaves one at every
// render: in a day of matches that would only grow. So they are made only while a test or a
// measuring script has switched them on (`window.quorvanelTimingMarks = true`).

declare global {
  interface Window {
    quorvanelTimingMarks?: boolean;
  }
}

export function timingMark(name: string, detail?: unknown): void {
  if (typeof window !== "undefined" && window.quorvanelTimingMarks === true) performance.mark(name, { detail });
}
