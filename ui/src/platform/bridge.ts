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

/**
 * POSTs a JSON body to a bridge path. Resolves with the decoded answer (null for an empty one);
 * rejects with the native side's error text (a string, as commands fail with one), or with a text
 * naming the status when the answer carries none.
 */
export async function bridgeCall<T>(path: string, body: unknown = {}): Promise<T> {
  let response: Response;
  try {
    response = await fetch(path, {
      method: "POST",
      headers: { "Content-Type": "application/json", "X-Bridge-Token": bridgeToken() },
      body: JSON.stringify(body ?? {}),
    });
  } catch (error) {
    throw `bridge unreachable: ${String(error)}`;
  }
  const text = await response.text();
  if (response.ok) return (text === "" ? null : JSON.parse(text)) as T;
  throw failureOf(response.status, text);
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
