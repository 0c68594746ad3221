import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setBridgeToken } from "./bridge";
import { closeEventStream, onNativeEvent, openEventStream } from "./events";
import { httpFetch, WrongClockError } from "./http";
import { createSyncedStore } from "../stores/syncedStore";

// The page's event stream against a stand-in of the browser's EventSource (node has none), and the
// bridge calls answered by a stand-in of fetch.

class FakeEventSource {
  static readonly CONNECTING = 0;
  static readonly OPEN = 1;
  static readonly CLOSED = 2;
  static made: FakeEventSource[] = [];
  readyState = FakeEventSource.CONNECTING;
  private listeners = new Map<string, ((event: Event) => void)[]>();
  constructor(readonly url: string) {
    FakeEventSource.made.push(this);
  }
  addEventListener(name: string, listener: (event: Event) => void) {
    this.listeners.set(name, [...(this.listeners.get(name) ?? []), listener]);
  }
  close() {
    this.readyState = FakeEventSource.CLOSED;
  }
  fire(name: string, data: unknown = null, lastEventId = "") {
    const event = name === "open" || name === "error" ? new Event(name) : new MessageEvent(name, { data: JSON.stringify(data), lastEventId });
    for (const listener of this.listeners.get(name) ?? []) listener(event);
  }
  static latest(): FakeEventSource {
    return FakeEventSource.made[FakeEventSource.made.length - 1]!;
  }
}

type Answer = (body: Record<string, unknown>) => unknown;
let answers: Record<string, Answer> = {};
const calls: string[] = [];

beforeEach(() => {
  vi.stubGlobal("EventSource", FakeEventSource);
  FakeEventSource.made = [];
  calls.length = 0;
  answers = {};
  vi.stubGlobal("fetch", async (path: string, init: { body: string }) => {
    const name = decodeURIComponent(path.replace(/^\/__bridge\/(invoke\/)?/, ""));
    calls.push(name);
    const answer = answers[name];
    if (!answer) return new Response(JSON.stringify(`no stand-in for ${name}`), { status: 400 });
    return new Response(JSON.stringify(answer(JSON.parse(init.body))), { status: 200 });
  });
  setBridgeToken("ab12");
});

afterEach(() => {
  closeEventStream();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

async function openStream(): Promise<FakeEventSource> {
  const opened = openEventStream();
  const stream = FakeEventSource.latest();
  stream.readyState = FakeEventSource.OPEN;
  stream.fire("open");
  await opened;
  return stream;
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("the window's event stream", () => {
  it("opens a stream the browser gave up on anew, from the last event it received", async () => {
    vi.useFakeTimers();
    const stream = await openStream();
    const seen: unknown[] = [];
    onNativeEvent("store://change", ({ payload }) => seen.push(payload));
    stream.fire("store://change", { store: "x", state: {} }, "41");
    stream.fire("store://change", { store: "x", state: {} }, "42");
    stream.readyState = FakeEventSource.CLOSED;
    stream.fire("error");
    vi.advanceTimersByTime(1000);
    expect(FakeEventSource.made).toHaveLength(2);
    expect(FakeEventSource.latest().url).toBe("/__bridge/events?token=ab12&lastEventId=42");
    // The new stream carries the same listeners.
    FakeEventSource.latest().fire("store://change", { store: "x", state: { n: 43 } }, "43");
    expect(seen).toHaveLength(3);
  });

  it("loads a synced store again when the shell announces missed events, and never sends it back", async () => {
    const stream = await openStream();
    let native = { count: 1 };
    answers["store/load"] = () => native;
    answers["store/patch"] = () => null;
    const store = createSyncedStore("counter", { count: 0 }, () => ({}));
    await store.start();
    await settle();
    expect(store.use.getState().count).toBe(1);

    native = { count: 7 }; // changed by another window while this page missed the event
    stream.fire("window://events-missed", { missed: 300 });
    await vi.waitFor(() => expect(store.use.getState().count).toBe(7));
    expect(calls.filter((name) => name === "store/load")).toHaveLength(2);
    await settle();
    expect(calls).not.toContain("store/patch");
  });
});

describe("a service request", () => {
  const sendAnswer = { status: 201, statusText: "Created", url: "https://service.test/x", headers: [["x-a", "1"]], rid: 9 };

  it("is answered by the window event that follows the send", async () => {
    const stream = await openStream();
    answers["plugin:http|fetch"] = () => 5;
    answers["plugin:http|fetch_send"] = () => 5;
    answers["plugin:http|fetch_read_body"] = ({ rid }) => (rid === 9 ? { data: btoa('{"ok":true}') } : null);
    const response = httpFetch("https://service.test/x", { method: "post", body: "{}" });
    await vi.waitFor(() => expect(calls).toContain("plugin:http|fetch_send"));
    stream.fire("http://answer", { rid: 4, error: "another request's" });
    stream.fire("http://answer", { rid: 5, answer: sendAnswer });
    const got = await response;
    expect(got.status).toBe(201);
    expect(got.headers.get("x-a")).toBe("1");
    expect(await got.json()).toEqual({ ok: true });
  });

  it("fails with the shell's text when the request failed", async () => {
    const stream = await openStream();
    answers["plugin:http|fetch"] = () => 6;
    answers["plugin:http|fetch_send"] = () => 6;
    const response = httpFetch("https://service.test/x");
    await vi.waitFor(() => expect(calls).toContain("plugin:http|fetch_send"));
    stream.fire("http://answer", { rid: 6, error: "error sending request for url (https://service.test/x): no complete answer within 30000 ms" });
    await expect(response).rejects.toBe("error sending request for url (https://service.test/x): no complete answer within 30000 ms");
  });

  it("fails with the sentence about the clock when the certificate was refused for its time", async () => {
    const stream = await openStream();
    answers["plugin:http|fetch"] = () => 7;
    answers["plugin:http|fetch_send"] = () => 7;
    const response = httpFetch("https://service.test/login", { method: "post", body: "{}" });
    await vi.waitFor(() => expect(calls).toContain("plugin:http|fetch_send"));
    const sentence = "The computer's clock is wrong (it reads 2024-01-01 09:00 CET, before the service's certificate is valid): set it and try again.";
    const text = `error sending request for url (https://service.test/login): ${sentence}`;
    stream.fire("http://answer", { rid: 7, error: text, wrongClock: sentence });
    const failure = await response.catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(WrongClockError);
    expect(failure).toMatchObject({ message: sentence, detail: text });
  });

  it("fails when no answer comes at all", async () => {
    vi.useFakeTimers();
    await openStream();
    answers["plugin:http|fetch"] = () => 8;
    answers["plugin:http|fetch_send"] = () => 8;
    const response = httpFetch("https://service.test/x");
    const failed = expect(response).rejects.toBe("no answer to request 8 within 45 s");
    await vi.advanceTimersByTimeAsync(45_000);
    await failed;
  });
});
