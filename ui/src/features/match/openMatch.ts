import { createWebviewWindow, emit, getWindow, listen } from "../../platform";
import type { MatchKind } from "../../routes/searchParams";

/** Sent by the operator window once it follows "open-bracket": from then on no switch is missed. */
export const OPERATOR_WINDOW_READY = "operator-window-ready";

// How long a new operator window is given to start following "open-bracket" before later choices
// are sent to it all the same.
const READY_WAIT_MS = 15_000;

interface Wanted {
  bracket: string;
  type: MatchKind;
}

// Choices run one after another, and one that a newer choice has overtaken is dropped: two quick
// clicks while no operator window exists must not both create it (the second would only bring the
// first one's window forward), and the last click is the match shown.
let turn: Promise<void> = Promise.resolve();
let newest: Wanted | null = null;

/**
 * Opens a match in the operator window. There is at most one: an open one is told to switch with
 * "open-bracket", otherwise it is created on the match's address. Either way it comes to the front.
 */
export function openMatch(kind: MatchKind, bracket: string): Promise<void> {
  const wanted: Wanted = { bracket, type: kind };
  newest = wanted;
  const run = turn.then(() => (newest === wanted ? show(wanted) : undefined));
  turn = run.catch(() => undefined);
  return run;
}

async function show(wanted: Wanted): Promise<void> {
  const window = await getWindow("controller");
  if (window) {
    await emit("open-bracket", wanted);
    await window.setFocus();
    await window.maximize();
    return;
  }
  await create(wanted);
}

/**
 * Creates the operator window on the match's address, then waits until it follows "open-bracket"
 * (or the wait ends), so that a choice made meanwhile reaches it rather than a page still loading.
 */
async function create(wanted: Wanted): Promise<void> {
  let ready = () => undefined as void;
  const readied = new Promise<void>((resolve) => (ready = resolve));
  const stop = await listen(OPERATOR_WINDOW_READY, () => ready()).catch((error: unknown) => {
    console.error(`listening to ${OPERATOR_WINDOW_READY}`, error);
    ready();
    return () => undefined;
  });
  let timer: ReturnType<typeof setTimeout> | undefined;
  try {
    const query = new URLSearchParams({ type: wanted.type, bracket: wanted.bracket });
    const window = await createWebviewWindow({ label: "controller", url: `/controller?${query}`, maximized: true, zoomHotkeysEnabled: true });
    await window.setFocus();
    await window.maximize();
    await Promise.race([readied, new Promise<void>((resolve) => (timer = setTimeout(resolve, READY_WAIT_MS)))]);
  } finally {
    clearTimeout(timer);
    stop();
  }
}
