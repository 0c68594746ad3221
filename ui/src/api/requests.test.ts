import { afterAll, beforeAll, expect, it, vi } from "vitest";
import type { Server } from "node:http";
import { closeServer, serveApiClient } from "../testing/serviceStandIn";
import * as api from "./requests";
import { hansokuResult, kumiteResult } from "./rules";

// Each request's method, path and body text (key order included) as a real server on loopback
// receives it. The writes are not awaited by their callers; the test waits for their arrival.

interface Received {
  method: string;
  url: string;
  body: string;
}

let server: Server;
let arrived: ((received: Received) => void) | null = null;
const answers: Record<string, number> = { "/matches/fail": 500 };

beforeAll(async () => {
  server = await serveApiClient((request, body, response) => {
    arrived?.({ method: request.method ?? "", url: request.url ?? "", body });
    response.writeHead(answers[request.url ?? ""] ?? 200, { "Content-Type": "application/json" });
    response.end("{}");
  });
});

afterAll(() => closeServer(server));

function next(send: () => unknown): Promise<Received> {
  return new Promise((resolve) => {
    arrived = resolve;
    void send();
  });
}

const ids = { aka: "A", ao: "B" };
const rows: [name: string, send: () => unknown, method: string, url: string, body: string][] = [
  ["login", () => api.login("a@b.c", ""), "POST", "/login", '{"username":"a@b.c","password":""}'],
  ["getMe", () => api.getMe(), "GET", "/me", ""],
  ["fetchEvents", () => api.fetchEvents(), "GET", "/events?administrated=1&noPagination=1&showAll=1&include=classes", ""],
  ["fetchEvent", () => api.fetchEvent(4), "GET", "/events/4?include=classes", ""],
  ["fetchEventClass", () => api.fetchEventClass(9), "GET", "/event-classes/9", ""],
  ["fetchMatchesResult", () => api.fetchMatchesResult(4, 9), "GET", "/events/4/matches-result?event_class_id=9", ""],
  ["fetchKumiteTournaments", () => api.fetchKumiteTournaments(9), "GET", "/event-classes/9/tournaments?flatTree=1&withBrackets=1", ""],
  ["fetchKataGroups", () => api.fetchKataGroups(9), "GET", "/event-classes/9/groups?flatTree=1&withBrackets=1", ""],
  [
    "putMedals keeps its key order whatever the records' order",
    () => api.putMedals(9, [{ type: 1, category: "S", event_class_id: 9, awardee_id: 3 }]),
    "PUT",
    "/event-classes/9/medals",
    '{"medals":[{"awardee_id":3,"event_class_id":9,"category":"S","type":1}]}',
  ],
  [
    "postKataGroup",
    () =>
      api.postKataGroup(9, {
        checksum: null,
        pool: 2,
        event_class_id: 9,
        id: "p",
        brackets: [{ rgt_uuid: null, lft_uuid: null, parent_id: null, match_num: 1, kata_tournament_id: "p", participant_id: 5, id: "n" }],
      }),
    "POST",
    "/event-classes/9/groups",
    '{"id":"p","event_class_id":9,"pool":2,"checksum":null,"brackets":[{"id":"n","participant_id":5,"kata_tournament_id":"p","match_num":1,"parent_id":null,"lft_uuid":null,"rgt_uuid":null}]}',
  ],
  ["putKataTotalScore with null", () => api.putKataTotalScore("s", null), "PUT", "/kata-brackets/s/total-score", '{"total_score":null}'],
  [
    "putKataScore",
    () => api.putKataScore("s", { locked: false, atlh: 7.5, tech: 8, kata_bracket_id: "s", jury: 2, id: "sc" }),
    "PUT",
    "/kata-brackets/s/score/sc",
    '{"id":"sc","jury":2,"kata_bracket_id":"s","tech":8,"atlh":7.5,"locked":false}',
  ],
  ["postScoreHistory", () => api.postScoreHistory("s", "h1", 2, 91000), "POST", "/brackets/s/kumite-score-histories", '{"id":"h1","score":2,"time":91000}'],
  ["putBracketPenalty", () => api.putBracketPenalty("s", "hc"), "PUT", "/brackets/s/c1", '{"penalty":"hc"}'],
  [
    "postBracketResult after a kikken on aka",
    () => api.postBracketResult("m", kumiteResult("aka", "kikken", ids)),
    "POST",
    "/brackets/m/result",
    '{"winner_bracket_id":"B","loser_bracket_id":"A","winner_status":"winner","loser_status":"kikken"}',
  ],
  [
    "postBracketResult after hansoku on ao",
    () => api.postBracketResult("m", hansokuResult("ao", ids)),
    "POST",
    "/brackets/m/result",
    '{"winner_bracket_id":"A","loser_bracket_id":"B","winner_status":"winner","loser_status":"hansoku"}',
  ],
  ["putTeamStatus", () => api.putTeamStatus("t1", "t2"), "PUT", "/kumite-group-brackets/t1/status", '{"status":"winner","opponent":"t2","opponent_status":"loser"}'],
  ["deleteBoutStatus", () => api.deleteBoutStatus("b"), "DELETE", "/matches/b/status", ""],
  ["postSideScore", () => api.postSideScore("sd", "sc", "wazaari", 1000), "POST", "/sides/sd/score", '{"scoreId":"sc","score":"wazaari","time":1000}'],
  ["deleteSideScore", () => api.deleteSideScore("sc"), "DELETE", "/sides-score/sc", ""],
  ["putSideStatus with hantai", () => api.putSideStatus("sd", "hantai", "o"), "PUT", "/sides/sd/status", '{"status":"hantai","opponent":"o","opponent_status":"loser"}'],
  ["putSideStatus with shikkaku", () => api.putSideStatus("sd", "shikkaku", "o"), "PUT", "/sides/sd/status", '{"status":"shikkaku","opponent":"o","opponent_status":"winner"}'],
];

it.each(rows)("%s", async (_name, send, method, url, body) => {
  expect(await next(send)).toStrictEqual({ method, url, body });
});

it("a write answered with 500 is not retried and reaches only the console", async () => {
  const logged = vi.spyOn(console, "error").mockImplementation(() => {});
  const seen: string[] = [];
  arrived = (received) => seen.push(received.url);
  api.deleteBout("fail");
  await vi.waitFor(() => expect(logged).toHaveBeenCalledWith("deleteBout failed", expect.objectContaining({ status: 500 })));
  await new Promise((resolve) => setTimeout(resolve, 50));
  expect(seen).toEqual(["/matches/fail"]);
  logged.mockRestore();
});
