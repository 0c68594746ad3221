// The step figures of the board-road benchmarks from the page records of bench/board_road_page.js
// (and, in Chromium, the driver's press times).
const quantile = (sorted, q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];

export function line(name, values) {
  const sorted = values.filter((v) => typeof v === "number" && Number.isFinite(v)).sort((a, b) => a - b);
  if (sorted.length === 0) return `${name}: no samples`;
  const f = (v) => `${v.toFixed(1)} ms`;
  return `${name}: median ${f(quantile(sorted, 0.5))}, p90 ${f(quantile(sorted, 0.9))}, worst ${f(sorted.at(-1))} (n=${sorted.length})`;
}

/** Lines for each step, given press records {n, pressed, answered?, set?} and the pages' records. */
export function stepLines(presses, records) {
  const by = new Map();
  for (const r of records) {
    if (r.n === undefined || r.n === null) continue;
    const entry = by.get(r.n) ?? {};
    entry[r.kind] ??= r;
    by.set(r.n, entry);
  }
  const steps = presses.map((press) => ({ press, ...(by.get(press.n) ?? {}) }));
  const d = (pick) => steps.map((s) => { try { return pick(s); } catch { return undefined; } });
  const answered = presses.some((p) => p.answered !== undefined);
  const lines = [
    ...(answered ? [line("press -> native command answered", d((s) => s.press.answered - s.press.pressed))] : []),
    answered
      ? line("answer -> store patch sent", d((s) => s.patch.sent - s.press.answered))
      : line("press -> store patch sent (the native command's round trip, the store)", d((s) => s.patch.sent - s.press.pressed)),
    line("patch sent -> its answer", d((s) => s.patch.answered - s.patch.sent)),
    line("patch sent -> the scoreboard's event", d((s) => s.event.at - s.patch.sent)),
    line("event -> the scoreboard's store", d((s) => s.board.applied - s.event.at)),
    line("store -> DOM (React)", d((s) => s.board.dom - s.board.applied)),
    line("DOM -> next frame", d((s) => s.board.frame - s.board.dom)),
    line("frame -> its rendering done", d((s) => s.board.painted - s.board.frame)),
    line("PRESS -> SCOREBOARD RENDERED", d((s) => s.board.painted - s.press.pressed)),
  ];
  return lines;
}

/** Lines for opening a match, given {bracket, clicked, shown, laidOut?} and the operator page's records. */
export function openLines(opens, records) {
  const last = (kind, bracket, after) => records.filter((r) => r.kind === kind && r.bracket === bracket && (r.at ?? r.sent) >= after).at(0);
  const steps = opens.map((o) => ({ ...o, event: last("open", o.bracket, o.clicked), read: last("read", o.bracket, o.clicked) }));
  const d = (pick) => steps.map((s) => { try { return pick(s); } catch { return undefined; } });
  return [
    line("click -> the operator's \"open-bracket\" event", d((s) => s.event.at - s.clicked)),
    line("event -> bracket read sent", d((s) => s.read.sent - s.event.at)),
    line("bracket read sent -> answered", d((s) => s.read.answered - s.read.sent)),
    line("answered -> the match in the DOM", d((s) => s.shown - s.read.answered)),
    line("event -> the match in the DOM", d((s) => s.shown - s.event.at)),
    line("MATCH CLICKED -> THE OPERATOR WINDOW SHOWS IT", d((s) => s.shown - s.clicked)),
    ...(opens.some((o) => o.laidOut !== undefined)
      ? [line("the match in the DOM -> its style and layout done", d((s) => s.laidOut - s.shown)), line("MATCH CLICKED -> LAID OUT", d((s) => s.laidOut - s.clicked))]
      : []),
  ];
}

export const loadAverage = async () => (await import("node:fs")).readFileSync("/proc/loadavg", "utf8").trim();
