import { apiClient, isApiError } from "../../../api";
import { emitTo, invoke, listen } from "../../../platform";

// The online service's writes of the kata scores and totals. The desk owes each one in the
// transaction that stores what it carries and keeps it until the service has taken it, so a write
// survives a switch of match, a closed window and a restart. The main window, open for as long as
// the program runs, is the one that sends them, whether an operator window is open or not: oldest
// first, one at a time (the newest value of an address is the only one owed, so the service ends
// with it), each settled once the service has answered. A single sender keeps that order: two
// windows sending at once could each take the same list and land an older value after a newer one.

interface OwedPush {
  address: string;
  method: "PUT" | "DELETE";
  body: string | null;
  turn: number;
}

/** Told to the main window when the desk owes the service more. */
const OWED_PUSHES = "owed-pushes";
// Every window hears this one: a device's score the desk stored goes out with it.
const SCORE_STORED = "jury-score-stored";

/** How long a write the service did not take waits before it is tried again. */
const RETRY_MS = 3000;

let sending = false;
let again = false;

/**
 * An answer that sending the same write again would not change: the service took it, or refused it
 * for what it is. Without an answer, signed out, or a service that cannot now, it stays owed.
 */
function answered(error: unknown): boolean {
  if (!isApiError(error)) return false;
  return error.status >= 400 && error.status < 500 && ![401, 403, 408, 429].includes(error.status);
}

async function sendAll(): Promise<void> {
  const owed = await invoke<OwedPush[]>("list_owed_pushes");
  for (const push of owed) {
    try {
      await apiClient.request(push.method, push.address, push.body === null ? {} : { body: JSON.parse(push.body) as unknown });
    } catch (error) {
      console.error(`the owed ${push.method} ${push.address} failed`, error);
      if (!answered(error)) return;
    }
    await invoke("settle_owed_push", { address: push.address, turn: push.turn });
  }
}

/** Sends what is owed now; a call while a round runs starts another after it. */
export function sendOwedPushes(): void {
  if (sending) {
    again = true;
    return;
  }
  sending = true;
  sendAll()
    .catch((error: unknown) => console.error("sending the owed writes failed", error))
    .finally(() => {
      sending = false;
      if (!again) return;
      again = false;
      sendOwedPushes();
    });
}

/** From any other window: the desk owes the service more, and the main window sends it now. */
export function announceOwedPushes(): void {
  emitTo("main", OWED_PUSHES).catch((error: unknown) => console.error("telling the main window of owed writes", error));
}

/**
 * In the main window, for as long as it is open: what is owed goes out at once, whenever the desk
 * stores more, and again every few seconds for what the service did not take.
 */
export function keepSendingOwedPushes(): () => void {
  sendOwedPushes();
  const timer = setInterval(sendOwedPushes, RETRY_MS);
  const stops = [OWED_PUSHES, SCORE_STORED].map((name) =>
    listen(name, () => sendOwedPushes()).catch((error: unknown) => {
      console.error(`listening to ${name}`, error);
      return () => undefined;
    }),
  );
  return () => {
    clearInterval(timer);
    for (const stop of stops) void stop.then((unlisten) => unlisten());
  };
}
