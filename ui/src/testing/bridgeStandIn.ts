// For unit tests of modules that call the native side: a bridge on loopback (node:http, a free port)
// that logs every call and answers it as the test says, possibly late. The page's fetch is pointed
// at it; the transport is the only difference from a window's bridge.
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { setBridgeToken } from "../platform/bridge";

export interface BridgeCall {
  /** The command, or "plugin:<plugin>|<cmd>" for a plugin call. */
  command: string;
  args: Record<string, unknown>;
  /** How it was answered, once it was. */
  answer?: BridgeAnswer;
}

/** An answer: the value (status 200), or a refusal with its status and text. */
export type BridgeAnswer = { value: unknown } | { status: number; text: string };
export type Answerer = (call: BridgeCall) => BridgeAnswer | Promise<BridgeAnswer>;

export interface BridgeStandIn {
  calls: BridgeCall[];
  /** Replaces how calls are answered from now on. */
  answer(answerer: Answerer): void;
  close(): Promise<void>;
}

export const answered = (value: unknown = null): BridgeAnswer => ({ value });

/** A promise to hold an answer back with, and its release. */
export function gate(): { opened: Promise<void>; open: () => void } {
  let open = () => undefined as void;
  const opened = new Promise<void>((resolve) => (open = resolve));
  return { opened, open };
}

export async function startBridgeStandIn(answerer: Answerer = () => answered()): Promise<BridgeStandIn> {
  const calls: BridgeCall[] = [];
  let current = answerer;
  const server: Server = createServer((request, response) => {
    const chunks: Buffer[] = [];
    request.on("data", (chunk: Buffer) => chunks.push(chunk));
    request.on("end", () => {
      const command = decodeURIComponent((request.url ?? "").replace(/^\/__bridge\/invoke\//, ""));
      const text = Buffer.concat(chunks).toString("utf8");
      const call: BridgeCall = { command, args: text === "" ? {} : (JSON.parse(text) as Record<string, unknown>) };
      calls.push(call);
      void Promise.resolve(current(call)).then((answer) => {
        call.answer = answer;
        if ("value" in answer) {
          response.writeHead(200, { "Content-Type": "application/json" });
          response.end(answer.value === null || answer.value === undefined ? "" : JSON.stringify(answer.value));
        } else {
          response.writeHead(answer.status, { "Content-Type": "text/plain" });
          response.end(answer.text);
        }
      });
    });
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  const pageFetch = globalThis.fetch;
  globalThis.fetch = ((input: RequestInfo | URL, init?: RequestInit) =>
    pageFetch(typeof input === "string" && input.startsWith("/__bridge/") ? `${base}${input}` : input, init)) as typeof fetch;
  setBridgeToken("0f");
  return {
    calls,
    answer(next) {
      current = next;
    },
    async close() {
      globalThis.fetch = pageFetch;
      setBridgeToken(null);
      server.closeAllConnections();
      await new Promise<void>((resolve) => server.close(() => resolve()));
    },
  };
}
