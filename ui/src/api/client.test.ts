import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { createServer, type IncomingHttpHeaders, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { ApiClient, ApiError } from "./client";

// The client against a real HTTP server on loopback, with the platform's fetcher replaced by the
// runtime's own fetch (the transport is the only difference).

interface Seen {
  method: string;
  url: string;
  headers: IncomingHttpHeaders;
  body: string;
}

let server: Server;
let base: string;
const seen: Seen[] = [];

beforeAll(async () => {
  server = createServer((request, response) => {
    let body = "";
    request.on("data", (chunk) => (body += chunk));
    request.on("end", () => {
      seen.push({ method: request.method ?? "", url: request.url ?? "", headers: request.headers, body });
      const status = request.url === "/fail" ? 500 : request.url === "/empty" ? 204 : 200;
      response.writeHead(status, { "Content-Type": "application/json" });
      response.end(status === 204 ? undefined : JSON.stringify(status === 500 ? { message: "down" } : { ok: true }));
    });
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
});

afterAll(() => new Promise<void>((resolve) => server.close(() => resolve())));

function client(token: string | null): ApiClient {
  const api = new ApiClient((url, init) => fetch(url, init));
  api.setBase(base);
  api.setToken(token);
  return api;
}

const last = () => seen[seen.length - 1]!;

describe("ApiClient", () => {
  it("sends no Authorization header at all while signed out", async () => {
    await client(null).get("events", [["include", "classes"]]);
    expect(last().headers.authorization).toBeUndefined();
    expect(last().headers.accept).toBe("application/json, text/plain, */*");
    expect(last().url).toBe("/events?include=classes");
  });

  it("sends the bearer token and a JSON body once signed in", async () => {
    const answer = await client("abc").put("/brackets/x/score", { score: 3 });
    expect(answer).toEqual({ ok: true });
    expect(last()).toMatchObject({ method: "PUT", url: "/brackets/x/score", body: '{"score":3}' });
    expect(last().headers.authorization).toBe("Bearer abc");
    expect(last().headers["content-type"]).toBe("application/json");
  });

  it("a request without a body sends no Content-Type", async () => {
    await client("abc").delete("/matches/m1");
    expect(last().headers["content-type"]).toBeUndefined();
  });

  it("fails outside 200..299 with the status, the decoded body and the failure text", async () => {
    const failure = await client(null).get("/fail").catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(ApiError);
    expect(failure).toMatchObject({ status: 500, body: { message: "down" }, message: "Request failed with status code 500" });
  });

  it("an empty answer decodes as null", async () => {
    expect(await client(null).delete("/empty")).toBeNull();
  });
});
