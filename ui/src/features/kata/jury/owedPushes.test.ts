import { afterAll, beforeAll, beforeEach, expect, it, vi } from "vitest";
import type { Server } from "node:http";
import { apiClient } from "../../../api";
import { answered, startBridgeStandIn, type BridgeStandIn } from "../../../testing/bridgeStandIn";
import { closeServer, serveApiClient } from "../../../testing/serviceStandIn";
import { sendOwedPushes } from "./owedPushes";

// The writes the desk owes the service go out oldest first, one at a time, each settled once the
// service has answered it; one the service could not take now stays owed, with every later one.

let bridge: BridgeStandIn;
let server: Server;
/** Every step as it happened: the service's requests and the bridge's calls. */
let steps: string[] = [];
let statuses: Record<string, number> = {};

const owed = [
  { address: "/kata-brackets/a/score/s1", method: "PUT", body: '{"id":"s1","jury":1,"tech":8.0,"locked":true}', turn: 4 },
  { address: "/kata-scores/s0", method: "DELETE", body: null, turn: 5 },
  { address: "/kata-brackets/a/total-score", method: "PUT", body: '{"total_score":21.7}', turn: 6 },
];

beforeAll(async () => {
  bridge = await startBridgeStandIn((call) => {
    steps.push(call.command === "settle_owed_push" ? `settle ${String(call.args.address)} ${String(call.args.turn)}` : call.command);
    if (call.command === "list_owed_pushes") return answered(owed);
    return answered(true);
  });
  server = await serveApiClient((request, body, response) => {
    steps.push(`${request.method ?? ""} ${request.url ?? ""} ${body}`.trim());
    response.writeHead(statuses[request.url ?? ""] ?? 200, { "Content-Type": "application/json" });
    response.end("{}");
  });
  apiClient.setToken("token");
});
afterAll(async () => {
  apiClient.setToken(null);
  await closeServer(server);
  await bridge.close();
});
beforeEach(() => {
  steps = [];
});

it("sends every owed write in its turn, as stored, and settles each the service answered", async () => {
  statuses = { "/kata-scores/s0": 404 };
  sendOwedPushes();
  await vi.waitFor(() => expect(steps.at(-1)).toBe("settle /kata-brackets/a/total-score 6"));
  expect(steps).toEqual([
    "list_owed_pushes",
    'PUT /kata-brackets/a/score/s1 {"id":"s1","jury":1,"tech":8,"locked":true}',
    "settle /kata-brackets/a/score/s1 4",
    // A write the service refuses for what it is would be refused again: it is not kept.
    "DELETE /kata-scores/s0",
    "settle /kata-scores/s0 5",
    'PUT /kata-brackets/a/total-score {"total_score":21.7}',
    "settle /kata-brackets/a/total-score 6",
  ]);
});

it("a write the service cannot take now stays owed, and so does every one after it", async () => {
  // Signed out, the service answers 401: that too is a write it did not take.
  statuses = { "/kata-scores/s0": 401 };
  sendOwedPushes();
  await vi.waitFor(() => expect(steps).toContain("DELETE /kata-scores/s0"));
  await new Promise((resolve) => setTimeout(resolve, 50));
  expect(steps.filter((step) => step.startsWith("settle"))).toEqual(["settle /kata-brackets/a/score/s1 4"]);
  expect(steps.some((step) => step.includes("total-score"))).toBe(false);
});
