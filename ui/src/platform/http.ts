import { pluginCall } from "./invoke";
import { base64ToBytes } from "./base64";

// A fetch-like function over the shell's HTTP client: the request runs natively (only to the
// configured service origin, with the shell's persistent cookie jar), and the answer comes back
// as a standard Response.

interface FetchSendAnswer {
  status: number;
  statusText: string;
  url: string;
  headers: [string, string][];
  rid: number;
}

export interface HttpRequestInit {
  method?: string;
  headers?: Record<string, string>;
  body?: string | null;
  signal?: AbortSignal;
}

// Statuses that a Response may not carry a body with.
const NULL_BODY = new Set([101, 103, 204, 205, 304]);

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
    const answer = await pluginCall<FetchSendAnswer>("http", "fetch_send", { rid });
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
