import { afterAll, beforeAll, beforeEach, expect, it, vi } from "vitest";
import type { IncomingMessage, Server } from "node:http";
import { closeServer, serveApiClient } from "../testing/serviceStandIn";
import * as api from "./requests";

// A service on loopback that takes each write once its body has arrived, in the order it takes them,
// and can hold one path's next request back (as a slow link or a busy service does) until released.

interface Taken {
  method: string;
  url: string;
  body: unknown;
}

let server: Server;
let taken: Taken[] = [];
let holding: { url: string; release: Promise<void> } | null = null;
let arrivedHeld: () => void = () => {};
const failing = new Set<string>();

function take(request: IncomingMessage, body: string): Taken {
  return { method: request.method ?? "", url: request.url ?? "", body: body === "" ? null : JSON.parse(body) };
}

beforeAll(async () => {
  server = await serveApiClient(async (request, body, response) => {
    if (holding !== null && holding.url === request.url) {
      const { release } = holding;
      holding = null;
      arrivedHeld();
      await release;
    }
    taken.push(take(request, body));
    response.writeHead(failing.has(request.url ?? "") ? 500 : 200, { "Content-Type": "application/json" });
    response.end("{}");
  });
});

afterAll(() => closeServer(server));

beforeEach(() => {
  taken = [];
});

/** Holds the next request to `url`; resolves once it has arrived, with the function that lets it go. */
function holdNext(url: string): Promise<() => void> {
  let release!: () => void;
  holding = { url, release: new Promise<void>((resolve) => (release = resolve)) };
  return new Promise((resolve) => (arrivedHeld = () => resolve(release)));
}

const urls = () => taken.map((entry) => `${entry.method} ${entry.url}`);

it("one record's writes reach the service in the order they were made, a replaced PUT dropped, others not held up", async () => {
  const totals = "/kata-brackets/s1/total-score";
  const held = holdNext(totals);
  api.putKataTotalScore("s1", 7.1);
  const release = await held;
  api.putKataTotalScore("s1", 14.2);
  api.putKataTotalScore("s1", 21.7);
  api.putKataName("s1", "Unsu");
  await vi.waitFor(() => expect(urls()).toEqual(["PUT /kata-brackets/s1/kata"]));
  release();
  await vi.waitFor(() => expect(taken.filter((entry) => entry.url === totals).length).toBe(2));
  await new Promise((resolve) => setTimeout(resolve, 50));
  // The held 7.1 first, then the newest; 14.2 was replaced while it waited.
  expect(taken.filter((entry) => entry.url === totals).map((entry) => entry.body)).toEqual([{ total_score: 7.1 }, { total_score: 21.7 }]);
});

it("a record deleted at another address than it was made at is deleted after it is made", async () => {
  const held = holdNext("/brackets/b1/kumite-score-histories");
  api.postScoreHistory("b1", "h1", 3, 90_000);
  const release = await held;
  api.deleteScoreHistory("h1");
  api.postBracketResult("m1", { winner_bracket_id: "b1", loser_bracket_id: "b2", winner_status: "winner", loser_status: "loser" });
  api.deleteBracketResult("m1");
  await vi.waitFor(() => expect(urls()).toEqual(["POST /brackets/m1/result", "DELETE /brackets/m1/result"]));
  release();
  await vi.waitFor(() => expect(taken.length).toBe(4));
  expect(urls().slice(2)).toEqual(["POST /brackets/b1/kumite-score-histories", "DELETE /kumite-score-histories/h1"]);
});

it("a failed write is logged and the record's next write still goes out", async () => {
  const logged = vi.spyOn(console, "error").mockImplementation(() => {});
  failing.add("/brackets/b2/score");
  api.putBracketScore("b2", 3);
  api.putBracketScore("b2", 4);
  await vi.waitFor(() => expect(taken.length).toBe(2));
  failing.clear();
  expect(taken.map((entry) => entry.body)).toEqual([{ score: 3 }, { score: 4 }]);
  await vi.waitFor(() => expect(logged).toHaveBeenCalledWith("putBracketScore failed", expect.objectContaining({ status: 500 })));
  logged.mockRestore();
});
