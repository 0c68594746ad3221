import { bridgeToken } from "./bridge";
import { pluginCall } from "./invoke";

// One event stream per page carries every window event the native side sends to this window. The
// page filters it itself; the listen and unlisten calls exist so that the permission check sees
// which events a window asks for.

export interface NativeEvent<T> {
  event: string;
  payload: T;
}
export type EventHandler<T> = (event: NativeEvent<T>) => void;
export type UnlistenFn = () => void;

let source: EventSource | null = null;
const handlers = new Map<string, Set<EventHandler<unknown>>>();
// The number of the last window event received. The browser sends it by itself when it reconnects
// a dropped stream; a stream it gave up on is opened anew here with it, so that the shell replays
// what was sent meanwhile.
let lastEventId = "";
// A refused stream is tried again after a second, then less often, up to every 30 s.
const REOPEN_FIRST_MS = 1000;
const REOPEN_MOST_MS = 30_000;
let reopenAfterMs = REOPEN_FIRST_MS;

/** The event the shell sends when the page missed events it no longer holds. */
export const EVENTS_MISSED_EVENT = "window://events-missed";

function dispatch(name: string, message: MessageEvent<string>): void {
  if (message.lastEventId) lastEventId = message.lastEventId;
  let payload: unknown = null;
  try {
    payload = message.data === "" ? null : JSON.parse(message.data);
  } catch (error) {
    console.error(`event ${name}: unreadable payload`, error);
    return;
  }
  for (const handler of [...(handlers.get(name) ?? [])]) {
    try {
      handler({ event: name, payload });
    } catch (error) {
      console.error(`event ${name}: a handler failed`, error);
    }
  }
}

/**
 * Opens the window's event stream and resolves once it is connected, so that nothing sent after
 * the page's start is missed. EventSource reconnects by itself when the stream drops.
 */
export function openEventStream(timeoutMs = 5000): Promise<void> {
  if (source) return Promise.resolve();
  const opened = connect();
  return new Promise((resolve) => {
    const timer = setTimeout(() => {
      console.error("the window's event stream did not open in time");
      resolve();
    }, timeoutMs);
    let settled = false;
    const settle = (failed: boolean) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      if (failed) console.error("the window's event stream failed to open; it keeps trying");
      resolve();
    };
    opened.addEventListener("open", () => settle(false), { once: true });
    opened.addEventListener("error", () => settle(opened.readyState !== EventSource.OPEN), { once: true });
  });
}

function connect(): EventSource {
  const resume = lastEventId ? `&lastEventId=${encodeURIComponent(lastEventId)}` : "";
  const opened = new EventSource(`/__bridge/events?token=${encodeURIComponent(bridgeToken())}${resume}`);
  source = opened;
  for (const name of handlers.keys()) attach(name);
  opened.addEventListener("open", () => {
    reopenAfterMs = REOPEN_FIRST_MS;
  });
  // The browser retries a dropped stream itself, but gives up for good on a refused one.
  opened.addEventListener("error", () => {
    if (opened.readyState !== EventSource.CLOSED || source !== opened) return;
    const delay = reopenAfterMs;
    reopenAfterMs = Math.min(reopenAfterMs * 2, REOPEN_MOST_MS);
    setTimeout(() => {
      if (source === opened) connect();
    }, delay);
  });
  return opened;
}

/** For tests: forgets the stream and what it received. */
export function closeEventStream(): void {
  source?.close();
  source = null;
  lastEventId = "";
  reopenAfterMs = REOPEN_FIRST_MS;
}

function attach(name: string): void {
  source?.addEventListener(name, (message) => dispatch(name, message as MessageEvent<string>));
}

/**
 * Subscribes inside the page only, without the permission call: for the events the shell sends to
 * every page whatever it asked for (window lifecycle, store and web-storage changes, dialogs).
 */
export function onNativeEvent<T>(name: string, handler: EventHandler<T>): UnlistenFn {
  let set = handlers.get(name);
  if (!set) {
    set = new Set();
    handlers.set(name, set);
    attach(name);
  }
  set.add(handler as EventHandler<unknown>);
  return () => {
    set.delete(handler as EventHandler<unknown>);
  };
}

/** Listens to a window event; resolves with the function that stops listening. */
export async function listen<T>(name: string, handler: EventHandler<T>): Promise<UnlistenFn> {
  const eventId = await pluginCall<number>("event", "listen", { event: name });
  const stop = onNativeEvent(name, handler);
  return () => {
    stop();
    pluginCall("event", "unlisten", { event: name, eventId }).catch((error) =>
      console.error(`unlisten ${name}`, error),
    );
  };
}

/** Sends an event to every open window, this one included. */
export function emit(name: string, payload: unknown = null): Promise<void> {
  return pluginCall("event", "emit", { event: name, payload });
}

/** Sends an event to the window with the given label. */
export function emitTo(target: string, name: string, payload: unknown = null): Promise<void> {
  return pluginCall("event", "emit_to", { target, event: name, payload });
}

/**
 * Called when the page missed window events that the shell no longer held (a long reconnect): the
 * page's copies of the native state may be stale and are loaded afresh.
 */
export function onEventsMissed(handler: () => void): UnlistenFn {
  return onNativeEvent(EVENTS_MISSED_EVENT, () => handler());
}
