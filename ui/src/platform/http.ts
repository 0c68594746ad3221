import { pluginCall } from "./invoke";
import { base64ToBytes } from "./base64";
import { onNativeEvent } from "./events";

// A fetch-like function over the shell's HTTP client: the request runs natively (only to the
// configured service origin, with the shell's persistent cookie jar), and the answer comes back
// as a standard Response.
//
// The send holds no bridge connection while the service answers: the shell takes the request and
// answers at once, and the service's answer arrives later as the window event "http://answer" on
// the page's event stream. A stalled service therefore never keeps the page's other calls waiting.

interface FetchSendAnswer {
  status: number;
  statusText: string;
  url: string;
  headers: [string, string][];
  rid: number;
}

/** What the shell sends when a request has ended: its answer, or why it failed. */
interface SendOutcome {
  rid: number;
  answer?: FetchSendAnswer;
  error?: string;
  /** Beside the error when the service's certificate was refused for the time the computer's clock reads. */
  wrongClock?: string;
}

/**
 * A request refused because the computer's clock reads a time outside the service certificate's
 * validity: its message is the sentence for the user (what the clock reads, and to set it); `detail`
 * is the shell's whole error text.
 */
export class WrongClockError extends Error {
  constructor(
    message: string,
    readonly detail: string,
  ) {
    super(message);
    this.name = "WrongClockError";
  }
}

export interface HttpRequestInit {
  method?: string;
  headers?: Record<string, string>;
  body?: string | null;
  signal?: AbortSignal;
}

export const HTTP_ANSWER_EVENT = "http://answer";
// The shell ends every request within 30 s; this covers an answer lost with the event stream.
export const ANSWER_WAIT_MS = 45_000;

// Statuses that a Response may not carry a body with.
const NULL_BODY = new Set([101, 103, 204, 205, 304]);

const waiting = new Map<number, (outcome: SendOutcome) => void>();
let following = false;

function followAnswers(): void {
  if (following) return;
  following = true;
  onNativeEvent<SendOutcome>(HTTP_ANSWER_EVENT, ({ payload }) => {
    const settle = waiting.get(payload?.rid);
    if (!settle) return;
    waiting.delete(payload.rid);
    settle(payload);
  });
}

/** Resolves with the request's outcome once the shell sends it, or fails when none comes in time. */
function outcomeOf(rid: number): Promise<SendOutcome> {
  followAnswers();
  return new Promise((resolve) => {
    const timer = setTimeout(() => {
      waiting.delete(rid);
      resolve({ rid, error: `no answer to request ${rid} within ${ANSWER_WAIT_MS / 1000} s` });
    }, ANSWER_WAIT_MS);
    waiting.set(rid, (outcome) => {
      clearTimeout(timer);
      resolve(outcome);
    });
  });
}

export async function httpFetch(url: string, init: HttpRequestInit = {}): Promise<Response> {
  init.signal?.throwIfAborted();
  const request = {
    method: (init.method ?? "GET").toUpperCase(),
    url,
    headers: Object.entries(init.headers ?? {}),
    body: init.body ?? null,
  };
  const rid = await pluginCall<number>("http", "fetch", { request });
  const cancel = () => {
    pluginCall("http", "fetch_cancel", { rid }).catch((error) => console.error("cancelling a request", error));
  };
  init.signal?.addEventListener("abort", cancel, { once: true });
  try {
    // Waiting before sending: the answer may arrive before the send's own reply.
    const ended = outcomeOf(rid);
    try {
      await pluginCall<number>("http", "fetch_send", { rid });
    } catch (error) {
      waiting.get(rid)?.({ rid, error: String(error) }); // stops the wait's timer
      throw error;
    }
    const outcome = await ended;
    if (outcome.answer === undefined) {
      if (outcome.wrongClock) throw new WrongClockError(outcome.wrongClock, outcome.error ?? "");
      throw outcome.error ?? `request ${rid} failed`;
    }
    const answer = outcome.answer;
    const { data } = await pluginCall<{ data: string }>("http", "fetch_read_body", { rid: answer.rid });
    init.signal?.throwIfAborted();
    const status = answer.status;
    const body = NULL_BODY.has(status) ? null : base64ToBytes(data);
    // Response refuses statuses outside 200..599; such an answer is a failure all the same.
    const response = new Response(body, {
      status: status >= 200 && status <= 599 ? status : 599,
      statusText: answer.statusText,
      headers: answer.headers,
    });
    Object.defineProperty(response, "url", { value: answer.url });
    return response;
  } finally {
    init.signal?.removeEventListener("abort", cancel);
  }
}

/** Empties the shell's cookie jar (in memory and on disk): what a sign-out does to a cookie session. */
export function forgetCookies(): Promise<null> {
  return pluginCall<null>("http", "forget_cookies", {});
}
