// The operator's desk while the online service takes writes and never answers them: every press
// still shows at once and is stored locally, the writes are started and left to the service, and
// the pages' other bridge calls never wait for them.
import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { join } from "node:path";
import { STEP, eventually, scenarioFile, startProgramWithWindows, startServiceAndBrowser, storesFollowNative, signInAndOpenClass } from "./harness.mjs";
import { kumiteClass, kumiteEvent, kumiteNode } from "./pools.mjs";

scenarioFile(import.meta.url, "scoring with a stalled online service", () => scenarios(), { figures: /press to screen/ });

const CLASS = kumiteClass({ id: 31, eventId: 9, name: "Kumite Junior -55kg" });
const EVENT = kumiteEvent({ id: 9, name: "Stalled Line Cup", classes: [CLASS] });
const node = (id, match_num, parent_id, lft_uuid, rgt_uuid, athleteId = null) => kumiteNode("sp", id, match_num, parent_id, lft_uuid, rgt_uuid, athleteId);
const POOLS = [
  {
    id: "sp",
    checksum: "c-sp",
    event_class_id: CLASS.id,
    pool: 0,
    finalized: false,
    brackets: [node("sp-m1", 1, null, "sp-e1", "sp-e2"), node("sp-e1", 0, "sp-m1", null, null, 701), node("sp-e2", 0, "sp-m1", null, null, 702)],
  },
];
const json = (status, body) => ({ status, body: JSON.stringify(body), headers: { "Content-Type": "application/json" } });

const PRESSES = 20;

function scenarios() {
  let stage;
  let program;
  let windows;
  let operator;

  const card = (side) => operator.getByLabel(`${side} card`);
  const shownScore = (side) => card(side).getByLabel(`${side} score`).innerText();
  const sql = (statement) => {
    const database = join(stage.folders.documents, "Quorvanel", "database", "quorvaneldb.sqlite");
    const run = spawnSync("sqlite3", [database, statement], { encoding: "utf8" });
    assert.equal(run.status, 0, run.stderr);
    return run.stdout.trim();
  };

  before(async () => {
    stage = await startServiceAndBrowser();
    const { service } = stage;
    service.answer("GET /events", () => json(200, [EVENT]));
    service.answer("GET /events/:event", () => json(200, EVENT));
    service.answer("GET /event-classes/:class", () => json(200, { ...CLASS, drawn_at: "2026-02-01T09:00:00.000000Z", drawn: true }));
    service.answer("GET /events/:event/matches-result", () => json(200, { medals: [] }));
    service.answer("GET /event-classes/:class/tournaments", () => json(200, POOLS));
    ({ program, windows } = await startProgramWithWindows(stage, 30_000));
    const main = windows.main;
    await main.setViewportSize({ width: 1600, height: 1000 });
    await signInAndOpenClass(main, EVENT.name, CLASS.name);
    await main.getByRole("tab", { name: "Pool 1" }).click();
    await main.locator('[data-node="sp-m1"]').waitFor({ timeout: 20_000 });
    await main.locator('[data-node="sp-m1"]').click();
    operator = await eventually(() => windows.pages.get("controller"), "the operator window never opened", 30_000);
    await operator.setViewportSize({ width: 1600, height: 1000 });
    await card("aka").getByText("Athlete 701").waitFor({ timeout: 20_000 });
    await storesFollowNative(operator, program);
    await operator.evaluate(() => window.quorvanelStores.timerPanel.getState().toggle(null, 120_000));
  });

  after(async () => {
    await windows?.close();
    await program?.stop();
    await stage?.close();
  });

  describe("a service that takes writes and never answers", () => {
    test("twenty presses in a row each show at once and are stored, while the writes wait on the service", async () => {
      const { service } = stage;
      service.stallWrites();
      const sends = [];
      const fetches = [];
      operator.on("request", (request) => {
        if (request.url().endsWith("/__bridge/invoke/plugin%3Ahttp%7Cfetch_send")) sends.push(request);
        if (request.url().endsWith("/__bridge/invoke/plugin%3Ahttp%7Cfetch")) fetches.push(JSON.parse(request.postData()).request);
      });
      const times = [];
      let total = 0;
      for (let i = 0; i < PRESSES; i += 1) {
        const [name, points] = i % 2 === 0 ? ["Ippon", 3] : ["Yuko", 1];
        total += points;
        const started = Date.now();
        await card("aka").getByRole("button", { name, exact: true }).click();
        await eventually(async () => (await shownScore("aka")) === String(total), `press ${i + 1} (${name}) never showed ${total}`, STEP);
        times.push(Date.now() - started);
      }
      const sorted = [...times].sort((a, b) => a - b);
      console.log(`press to screen with a stalled service, ${PRESSES} presses (ms): ${times.join(" ")}; median ${sorted[PRESSES >> 1]}, max ${sorted[PRESSES - 1]}`);

      await eventually(() => sql("SELECT score FROM kumite_brackets WHERE id = 'sp-e1'") === String(total), "the last score never reached the database");
      // Each press sends its score entry at once; the service holds those it took without an
      // answer, and the rest wait in the shell for it. The side's score is one record: its next PUT
      // waits in the window until the service has answered the one it holds, each newer score
      // taking the waiting one's place.
      const made = (method, path) => fetches.filter((request) => request.method === method && new URL(request.url).pathname === path);
      await eventually(() => made("POST", "/brackets/sp-e1/kumite-score-histories").length === PRESSES, "not every press sent its score entry");
      const scores = made("PUT", "/brackets/sp-e1/score");
      assert.ok(scores.length >= 1, "no score was sent");
      assert.ok(scores.length < PRESSES, "every score was sent, none replaced by a newer one");
      await eventually(() => sends.length === fetches.length, "a request made was not sent");
      service.endStall();
      const taken = () => service.requests.filter((request) => request.method === "PUT" && request.path === "/brackets/sp-e1/score");
      await eventually(() => taken().at(-1)?.body.score === total, "the service does not end with the last score");
      // Every send was answered at once by the bridge, not by the service.
      for (const request of sends) assert.equal((await request.response())?.status(), 200);
    });
  });
}
