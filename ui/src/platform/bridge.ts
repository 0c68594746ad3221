// The one road to the native side: every call is an HTTP request to the bridge on the page's own
// origin, carrying the window's token. The token arrives once, in the first address's fragment
// (#token=<hex>). It is kept in the tab's session storage too: the router's navigations drop the
// fragment, and a reload of the window must still reach the bridge. The origin's port is new at
// every start, so nothing of it outlives the run.

const SESSION_KEY = "bridge-token";
let token: string | null = null;

/** Reads the window's token from the address, else from the tab's session storage. */
export function readBridgeToken(location: Location = window.location): string | null {
  const match = /(?:^#|&)token=([0-9a-f]+)/.exec(location.hash);
  if (match?.[1]) {
    token = match[1];
    sessionStorage.setItem(SESSION_KEY, token);
  } else {
    token = sessionStorage.getItem(SESSION_KEY);
  }
  return token;
}

export function bridgeToken(): string {
  if (token === null) throw "this page was opened without a bridge token";
  return token;
}

/** For tests, and for pages whose token came another way. */
export function setBridgeToken(value: string | null): void {
  token = value;
}

// A browser fails every request it has in flight when the computer's network changes (an address
// comes or goes as the Wi-Fi drops), loopback ones too. Such a call may or may not have reached the
// native side, so it is sent again under its own id, which the bridge runs once: a resend gets the
// first one's answer. These are the waits before each resend.
const RESEND_AFTER_MS = [100, 250, 500, 1000, 2000, 4000];

let calls = 0;
function newCallId(): string {
  calls += 1;
  const random = globalThis.crypto?.randomUUID?.() ?? Math.random().toString(36).slice(2);
  return `${random}-${calls}`;
}

const wait = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

/**
 * POSTs a JSON body to a bridge path. Resolves with the decoded answer (null for an empty one);
 * rejects with the native side's error text (a string, as commands fail with one), or with a text
 * naming the status when the answer carries none. A request the browser failed before its whole
 * answer came is sent again, and the bridge runs the call once however often it arrives.
 */
export async function bridgeCall<T>(path: string, body: unknown = {}): Promise<T> {
  const request = {
    method: "POST",
    headers: { "Content-Type": "application/json", "X-Bridge-Token": bridgeToken(), "X-Bridge-Call": newCallId() },
    body: JSON.stringify(body ?? {}),
  };
  let answer: { ok: boolean; status: number; text: string } | undefined;
  for (let resends = 0; answer === undefined; resends += 1) {
    try {
      const response = await fetch(path, request);
      answer = { ok: response.ok, status: response.status, text: await response.text() };
    } catch (error) {
      const after = RESEND_AFTER_MS[resends];
      if (after === undefined) throw `bridge unreachable: ${String(error)}`;
      await wait(after);
    }
  }
  if (answer.ok) return (answer.text === "" ? null : JSON.parse(answer.text)) as T;
  throw failureOf(answer.status, answer.text);
}

function failureOf(status: number, text: string): unknown {
  if (status === 400) {
    try {
      return JSON.parse(text);
    } catch {
      return text;
    }
  }
  return `bridge answered ${status}${text ? `: ${text}` : ""}`;
}
