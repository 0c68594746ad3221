// A kumite match run from the operator window's buttons against the headless program, the real
// database and the stand-in service: points, the score history, decisions and their cancellation
// with the start window's reactions, a penalty the database refuses, and the scoreboard following
// the same presses.
import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { eventually, followPlayAudio, scenarioFile, startProgramWithWindows, startServiceAndBrowser, storesFollowNative, signInAndOpenClass } from "./harness.mjs";
import { fourEntrantPool, kumiteClass, kumiteEvent, kumiteNode } from "./pools.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const repo = join(here, "..");
const ARTEFACTS = join(repo, "build", "e2e-artefacts", "kumite-match");

scenarioFile(import.meta.url, "a kumite match from the operator window", () => {
  process.chdir(repo);
  scenarios();
});

// ---- the service's side: one event, one class of two elimination pools ----

const CLASS = kumiteClass({ id: 21, eventId: 8, name: "Kumite Cadet -52kg" });
const EVENT = kumiteEvent({ id: 8, name: "Kumite Road Cup", classes: [CLASS] });
const node = kumiteNode;

// Pool 1: matches 2 (e1 against e2) and 3 (e3 against e4) lead to its final, match 1. Pool 2: one
// match, whose winner meets pool 1's in the class final that the two pool finals draw.
const POOLS = [
  fourEntrantPool({ poolId: "pa", classId: CLASS.id, firstAthlete: 501 }),
  {
    id: "pb",
    checksum: "c-pb",
    event_class_id: CLASS.id,
    pool: 1,
    finalized: false,
    brackets: [node("pb", "pb-m1", 1, null, "pb-e1", "pb-e2"), node("pb", "pb-e1", 0, "pb-m1", null, null, 601), node("pb", "pb-e2", 0, "pb-m1", null, null, 602)],
  },
];

const json = (status, body) => ({ status, body: JSON.stringify(body), headers: { "Content-Type": "application/json" } });

function serveTheEvent(service) {
  service.answer("GET /events", () => json(200, [EVENT]));
  service.answer("GET /events/:event", () => json(200, EVENT));
  service.answer("GET /event-classes/:class", () => json(200, { ...CLASS, drawn_at: "2026-02-01T09:00:00.000000Z", drawn: true }));
  service.answer("GET /events/:event/matches-result", () => json(200, { medals: [] }));
  service.answer("GET /event-classes/:class/tournaments", () => json(200, POOLS));
}

// ---- the pages' side ----

const PICTURES = /^\/(athletes|contingents|events\/\d+\/thumbnail)/;

/** The writes a page sends to the service, in the order it starts them, with their bodies. */
function pushesOf(page) {
  const pushes = [];
  page.on("request", (request) => {
    if (!request.url().endsWith("/__bridge/invoke/plugin%3Ahttp%7Cfetch")) return;
    const { method, url, body } = JSON.parse(request.postData()).request;
    const path = new URL(url).pathname;
    if (method === "GET" || PICTURES.test(path)) return;
    pushes.push({ call: `${method} ${path}`, body: body ? JSON.parse(body) : null });
  });
  return pushes;
}

function scenarios() {
  let stage;
  let service;
  let folders;
  let program;
  let windows;
  let main;
  let operator;
  let panel;
  let operatorPushes;
  let mainPushes;
  const sounds = { main: [], controller: [], panel: [] };

  const invoke = (command, args) => program.bridge(`/__bridge/invoke/${command}`, args);
  const announced = (label) => eventually(() => windows.pages.get(label), `no window ${label} was announced and loaded`, 30_000);
  const card = (side) => operator.getByLabel(`${side} card`);
  const press = (side, name) => card(side).getByRole("button", { name, exact: true }).click();
  const shownScore = (side) => card(side).getByLabel(`${side} score`).innerText();
  const stored = () => operator.evaluate(() => window.quorvanelStores.kumiteMatch.getState());
  const pushed = (call) => operatorPushes.filter((push) => push.call === call);
  const nodeText = (id) => main.locator(`[data-node="${id}"]`).innerText();
  const sql = (statement) => {
    const database = join(folders.documents, "Quorvanel", "database", "quorvaneldb.sqlite");
    const run = spawnSync("sqlite3", [database, statement], { encoding: "utf8" });
    assert.equal(run.status, 0, run.stderr);
    return run.stdout.trim();
  };

  /** Opens a match from the class screen, as the operator does; the operator window follows. */
  const openMatch = async (id, aka, ao) => {
    await main.locator(`[data-node="${id}"]`).click();
    operator = await announced("controller");
    await card("aka").getByText(aka).waitFor({ timeout: 20_000 });
    await card("ao").getByText(ao).waitFor();
  };

  before(async () => {
    mkdirSync(ARTEFACTS, { recursive: true });
    stage = await startServiceAndBrowser();
    ({ service, folders } = stage);
    serveTheEvent(service);
    ({ program, windows } = await startProgramWithWindows(stage, 30_000));
    main = windows.main;
    await main.setViewportSize({ width: 1600, height: 1000 });
    mainPushes = pushesOf(main);
    followPlayAudio(main, sounds.main);

    await signInAndOpenClass(main, EVENT.name, CLASS.name);
    // Pool 2's final is decided first, so deciding pool 1's draws the class final.
    await invoke("update_status", { bracketId: "pb-e1", status: "winner" });
    await main.getByRole("tab", { name: "Pool 1" }).click();
  });

  after(async () => {
    await windows?.close();
    await program?.stop();
    await stage?.close();
  });

  describe("a kumite match over the whole road", () => {
    test("opening a match loads it into the store, and each point pushes the side's total and its record with the clock's time", async () => {
      await main.locator('[data-node="pa-m2"]').waitFor();
      await main.locator('[data-node="pa-m2"]').click();
      operator = await announced("controller");
      await operator.setViewportSize({ width: 1600, height: 1000 });
      operatorPushes = pushesOf(operator);
      followPlayAudio(operator, sounds.controller);
      await card("aka").getByText("Athlete 501").waitFor({ timeout: 20_000 });
      await card("ao").getByText("Athlete 502").waitFor();
      await storesFollowNative(operator, program);
      assert.deepEqual(
        await operator.evaluate(() => {
          const { aka, ao } = window.quorvanelStores.kumiteMatch.getState();
          return [aka.bracketId, aka.participant.name, ao.bracketId, ao.participant.name];
        }),
        ["pa-e1", "Athlete 501", "pa-e2", "Athlete 502"],
      );
      // The operator's orientation puts ao on the left.
      const x = async (side) => (await card(side).boundingBox()).x;
      assert.ok((await x("ao")) < (await x("aka")), "ao's card is not on the left");
      assert.equal(await card("aka").getByRole("button", { name: "aka -2" }).isDisabled(), true);

      await operator.evaluate(() => window.quorvanelStores.timerPanel.getState().toggle(null, 120_000));
      await press("aka", "Ippon");
      await eventually(async () => (await shownScore("aka")) === "3", "aka's ippon never showed");
      await press("aka", "Yuko");
      await eventually(async () => (await shownScore("aka")) === "4", "aka's yuko never showed");

      const { aka } = await stored();
      assert.deepEqual(aka.scores.map((record) => [record.score, record.time]), [["yuko", 120_000], ["ippon", 120_000]]);
      assert.deepEqual(pushed("PUT /brackets/pa-e1/score").map((push) => push.body), [{ score: 3 }, { score: 4 }]);
      assert.deepEqual(pushed("POST /brackets/pa-e1/kumite-score-histories").map((push) => push.body), [
        { id: aka.scores[1].id, score: 3, time: 120_000 },
        { id: aka.scores[0].id, score: 1, time: 120_000 },
      ]);
      // Each total goes before its record.
      const calls = operatorPushes.map((push) => push.call);
      assert.deepEqual(calls.slice(0, 4), ["PUT /brackets/pa-e1/score", "POST /brackets/pa-e1/kumite-score-histories", "PUT /brackets/pa-e1/score", "POST /brackets/pa-e1/kumite-score-histories"]);
      assert.equal(sql("SELECT score FROM kumite_brackets WHERE id = 'pa-e1'"), "4");
    });

    test("a quick double ippon gives two points and pushes 3, then 6", async () => {
      await card("ao").getByRole("button", { name: "Ippon", exact: true }).click({ clickCount: 2 });
      await eventually(async () => (await shownScore("ao")) === "6", "ao's two ippon never showed");
      await eventually(() => pushed("PUT /brackets/pa-e2/score").length === 2, "two totals were not pushed");
      assert.deepEqual(pushed("PUT /brackets/pa-e2/score").map((push) => push.body), [{ score: 3 }, { score: 6 }]);
      assert.equal(sql("SELECT score FROM kumite_brackets WHERE id = 'pa-e2'"), "6");
    });

    test("the score history lists each side's points with their time, AO first unless switched; its bin takes a point back", async () => {
      await operator.getByRole("button", { name: "Score History" }).click();
      const dialog = operator.getByRole("dialog", { name: "Score History" });
      await dialog.waitFor();
      const rows = (side) => dialog.getByLabel(`${side} history`).getByLabel(`${side} point`).allInnerTexts();
      assert.deepEqual((await rows("aka")).map((row) => row.replace(/\s+/g, " ")), ["YUKO 02:00", "IPPON 02:00"]);
      assert.deepEqual((await rows("ao")).length, 2);
      const column = async (side) => (await dialog.getByLabel(`${side} history`).boundingBox()).x;
      assert.ok((await column("ao")) < (await column("aka")), "the AO column is not first");
      await operator.screenshot({ path: join(ARTEFACTS, "score-history.png") });
      await operator.keyboard.press("Escape");
      await dialog.waitFor({ state: "detached" });

      // The operator's own orientation swaps the cards and the columns, never the upcoming boxes.
      const switchOrientation = () => operator.getByRole("group", { name: "Control Panel Settings" }).getByRole("button", { name: "Switch Orientation" }).click();
      const upcomingX = async (side) => (await operator.getByLabel(`upcoming ${side}`).first().boundingBox()).x;
      await switchOrientation();
      await eventually(async () => (await card("aka").boundingBox()).x < (await card("ao").boundingBox()).x, "the cards did not swap");
      assert.ok((await upcomingX("ao")) < (await upcomingX("aka")), "the upcoming boxes swapped");
      await operator.getByRole("button", { name: "Score History" }).click();
      await dialog.waitFor();
      assert.ok((await column("aka")) < (await column("ao")), "the AKA column is not first");
      await operator.keyboard.press("Escape");
      await dialog.waitFor({ state: "detached" });
      await switchOrientation();
      await eventually(async () => (await card("ao").boundingBox()).x < (await card("aka").boundingBox()).x, "the cards did not swap back");
      await operator.getByRole("button", { name: "Score History" }).click();
      await dialog.waitFor();

      await dialog.getByLabel("aka history").getByRole("button", { name: "Remove yuko" }).click();
      await operator.getByRole("dialog", { name: "Are you sure?" }).getByRole("button", { name: "Yes" }).click();
      await eventually(async () => (await rows("aka")).length === 1, "the yuko stayed in the history");
      const yuko = (await stored()).aka.scores;
      assert.equal(yuko.length, 1);
      await eventually(() => operatorPushes.some((push) => push.call.startsWith("DELETE /kumite-score-histories/")), "no history DELETE");
      assert.deepEqual(pushed("PUT /brackets/pa-e1/score").at(-1).body, { score: 3 });
      await operator.keyboard.press("Escape");
      await dialog.waitFor({ state: "detached" });
      assert.equal(await shownScore("aka"), "3");
    });

    test("Shikkaku on aka posts ao as the winner; the class screen shows ao moved up without a reload", async () => {
      await main.evaluate(() => (window.sameDocument = true));
      await press("aka", "Shikkaku");
      await card("ao").getByText("WINNER").waitFor();
      await eventually(() => pushed("POST /brackets/pa-m2/result").length === 1, "no result was posted");
      assert.deepEqual(pushed("POST /brackets/pa-m2/result")[0].body, {
        winner_bracket_id: "pa-e2",
        loser_bracket_id: "pa-e1",
        winner_status: "winner",
        loser_status: "shikkaku",
      });
      await eventually(async () => (await nodeText("pa-m2")).includes("Athlete 502"), "the class screen never showed ao's win");
      assert.equal(await main.evaluate(() => window.sameDocument), true, "the start window was loaded again");
      await operator.screenshot({ path: join(ARTEFACTS, "decided.png") });
    });

    test("deciding the pool's final sends the pool POST, the medals PUT and the upload; Cancel Result undoes it", async () => {
      await invoke("update_status", { bracketId: "pa-e3", status: "winner" });
      mainPushes.length = 0;
      await openMatch("pa-m1", "Athlete 502", "Athlete 503");
      await press("ao", "Winner");
      await card("aka").getByLabel("aka result").waitFor();
      await eventually(() => mainPushes.some((push) => push.call === `PUT /event-classes/${CLASS.id}/upload`), `no upload: ${JSON.stringify(mainPushes.map((p) => p.call))}`);
      const calls = mainPushes.map((push) => push.call);
      assert.deepEqual(calls, [`POST /event-classes/${CLASS.id}/tournaments`, `PUT /event-classes/${CLASS.id}/medals`, `PUT /event-classes/${CLASS.id}/upload`]);
      const finalPool = mainPushes[0].body.id;
      assert.deepEqual(pushed("POST /brackets/pa-m1/result")[0].body, {
        winner_bracket_id: "pa-m3",
        loser_bracket_id: "pa-m2",
        winner_status: "winner",
        loser_status: "loser",
      });

      mainPushes.length = 0;
      await operator.getByRole("button", { name: "Cancel Result" }).click();
      await operator.getByRole("button", { name: "Yes" }).click();
      await card("aka").getByRole("button", { name: "Ippon", exact: true }).waitFor();
      await card("ao").getByRole("button", { name: "Ippon", exact: true }).waitFor();
      assert.equal(await operator.getByRole("button", { name: "Cancel Result" }).count(), 0);
      await eventually(() => pushed("DELETE /brackets/pa-m1/result").length === 1, "no result DELETE");
      await eventually(() => mainPushes.some((push) => push.call === `DELETE /kumite-tournaments/${finalPool}`), `the follow-up pool stayed: ${JSON.stringify(mainPushes.map((p) => p.call))}`);
      assert.equal(sql(`SELECT count(*) FROM kumite_tournaments WHERE id = '${finalPool}'`), "0");
    });
  });

  describe("the scoreboard through the operator's buttons", () => {
    const boardText = (testId) => panel.getByTestId(testId).textContent();
    const played = (file) => sounds.panel.filter((name) => name === file).length;

    test("Open Panel shows the logo only; Show Panel shows the match", async () => {
      await operator.evaluate(() => {
        const { panelMeta, panelConfig } = window.quorvanelStores;
        panelMeta.getState().setValue(() => ({ sounds: { addingScore: true, addingWarning: true } }));
        panelConfig.getState().setValue({ announcementTimeLength: 1 });
      });
      await operator.getByRole("button", { name: "Open Panel" }).click();
      panel = await announced("panel");
      followPlayAudio(panel, sounds.panel);
      await panel.setViewportSize({ width: 1920, height: 1080 });
      await panel.getByTestId("panel-logo-only").waitFor();
      assert.equal(await panel.getByTestId("panel-match").count(), 0);
      await operator.getByRole("button", { name: "Show Panel" }).click();
      await panel.getByTestId("name-aka").filter({ hasText: "Athlete 502" }).waitFor();
      assert.equal(await boardText("name-ao"), "Athlete 503");
    });

    test("aka 9 against ao 1 blinks aka's score, one added-score.wav per point", async () => {
      for (let i = 0; i < 3; i += 1) {
        await press("aka", "Ippon");
        await eventually(async () => (await shownScore("aka")) === String(3 * (i + 1)), "aka's ippon never showed");
      }
      await press("ao", "Yuko");
      await eventually(async () => (await boardText("score-ao")) === "1", "ao's point never reached the board");
      await eventually(async () => (await boardText("score-aka")) === "9", "aka's 9 never reached the board");
      assert.equal(await panel.getByTestId("score-aka").getAttribute("class"), "blink");
      assert.equal(await panel.getByTestId("score-ao").getAttribute("class"), null);
      await eventually(() => played("added-score.wav") === 4, `added-score.wav ${played("added-score.wav")} times, not 4`);
    });

    test("the penalty HC on ao shows its chips on the board", async () => {
      await press("ao", "HC");
      const chips = panel.getByTestId("penalties-ao");
      await eventually(async () => (await chips.locator("[aria-hidden=false]").count()) === 4, "ao's chips never showed");
      const lit = await card("ao").locator("[aria-pressed=true]").allInnerTexts();
      assert.deepEqual(lit, ["C1", "C2", "C3", "HC"]);
      await panel.getByLabel("Announcement").waitFor({ state: "detached" });
    });

    test("ao scoring 2 shows WAZAARI for the configured seconds and starting the timer hides it", async () => {
      const announcement = panel.getByLabel("Announcement");
      await press("ao", "Waza-ari");
      await announcement.filter({ hasText: "WAZAARI" }).waitFor();
      const shownAt = Date.now();
      await announcement.waitFor({ state: "detached", timeout: 3000 });
      assert.ok(Date.now() - shownAt >= 700, "the announcement left before its second");

      await operator.evaluate(() => window.quorvanelStores.panelConfig.getState().setValue({ announcementTimeLength: 30 }));
      await card("ao").getByRole("button", { name: "ao -2" }).click();
      await eventually(async () => (await boardText("score-ao")) === "1", "the waza-ari was not taken back");
      await press("ao", "Waza-ari");
      await announcement.filter({ hasText: "WAZAARI" }).waitFor();
      await panel.screenshot({ path: join(ARTEFACTS, "board-wazaari.png") });
      await operator.getByRole("button", { name: "Start timer" }).click();
      await announcement.waitFor({ state: "detached", timeout: 1000 });
      await operator.getByRole("button", { name: "Pause timer" }).click();
      await eventually(() => played("added-score.wav") === 6, `added-score.wav ${played("added-score.wav")} times, not 6`);
    });

    test("a decision shows the winner's name and AKA WINS", async () => {
      await press("aka", "Hantai");
      const winner = panel.getByLabel("Winner");
      await winner.filter({ hasText: "AKA WINS" }).waitFor();
      assert.match(await winner.innerText(), /ATHLETE 502\s+AKA WINS/);
      await panel.screenshot({ path: join(ARTEFACTS, "board-winner.png") });
      await operator.screenshot({ path: join(ARTEFACTS, "operator-decided.png"), fullPage: true });
      assert.deepEqual(sounds.controller, [], "the operator window played a sound");
      assert.deepEqual(sounds.main, [], "the start window played a sound");
    });
  });

  describe("a failing penalty", () => {
    test("a penalty the database refuses is put back in the store and on the board, sent again, and the operator is told", async () => {
      await operator.getByRole("button", { name: "Cancel Result" }).click();
      await operator.getByRole("button", { name: "Yes" }).click();
      await card("aka").getByRole("button", { name: "C2", exact: true }).waitFor();
      await press("aka", "C2");
      await eventually(async () => (await stored()).aka.penalty === "c2", "c2 never reached the store");
      await eventually(() => sql("SELECT c1 FROM kumite_brackets WHERE id = 'pa-m2'") === "c2", "c2 never reached the database");
      const chips = panel.getByTestId("penalties-aka");
      await eventually(async () => (await chips.locator("[aria-hidden=false]").count()) === 2, "aka's two chips never showed");

      sql("CREATE TRIGGER refuse_penalty BEFORE UPDATE OF c1 ON kumite_brackets BEGIN SELECT RAISE(ABORT, 'penalty refused'); END;");
      try {
        operatorPushes.length = 0;
        await press("aka", "C3");
        await operator.getByText("The penalty was not saved").waitFor();
        assert.equal((await stored()).aka.penalty, "c2");
        await eventually(async () => (await chips.locator("[aria-hidden=false]").count()) === 2, "the board kept the refused c3");
        assert.deepEqual(await card("aka").locator("[aria-pressed=true]").allInnerTexts(), ["C1", "C2"]);
        // The put-back waits for the push before it, so it can go out after the operator is told.
        await eventually(() => operatorPushes.length >= 2, `${operatorPushes.length} pushes after the refusal`);
        assert.deepEqual(
          operatorPushes.map((push) => [push.call, push.body]),
          [
            ["PUT /brackets/pa-m2/c1", { penalty: "c3" }],
            ["PUT /brackets/pa-m2/c1", { penalty: "c2" }],
          ],
        );
        assert.equal(sql("SELECT c1 FROM kumite_brackets WHERE id = 'pa-m2'"), "c2");
        await operator.screenshot({ path: join(ARTEFACTS, "penalty-refused.png") });
      } finally {
        sql("DROP TRIGGER refuse_penalty");
      }
    });
  });

  describe("going back to a match", () => {
    const boardText = (testId) => panel.getByTestId(testId).textContent();
    // The board's names and scores in one line, as the recorder below writes them.
    const boardLine = () =>
      panel.evaluate(() => {
        const text = (id) => document.querySelector(`[data-testid="${id}"]`)?.textContent ?? null;
        return `${text("name-aka")} ${text("score-aka")}:${text("score-ao")}`;
      });

    test("the scoreboard never shows the first visit's scores again and announces nothing on the return", async () => {
      await operator.evaluate(() => window.quorvanelStores.panelConfig.getState().setValue({ announcementTimeLength: 1 }));
      // Both sides of the comparison wait for the point itself: before it lands, the operator and the
      // board agree on the old score too.
      const scored = String(Number(await shownScore("aka")) + 1);
      await press("aka", "Yuko");
      await eventually(async () => (await shownScore("aka")) === scored && (await boardText("score-aka")) === scored, "aka's point never reached the board");
      // This point's own announcement goes first, so that only the return's could be recorded.
      await panel.getByLabel("Announcement").waitFor({ state: "detached", timeout: 3000 });
      const current = await boardLine();
      await openMatch("pa-m2", "Athlete 501", "Athlete 502");
      await eventually(async () => (await boardText("name-aka")) === "Athlete 501", "the board never showed the other match");
      // Every state the board passes through from here on, and every announcement it shows.
      await panel.evaluate(() => {
        window.boardStates = [];
        window.announced = [];
        const record = () => {
          const text = (id) => document.querySelector(`[data-testid="${id}"]`)?.textContent ?? null;
          const state = `${text("name-aka")} ${text("score-aka")}:${text("score-ao")}`;
          if (window.boardStates.at(-1) !== state) window.boardStates.push(state);
          const announcement = document.querySelector('[aria-label="Announcement"]');
          if (announcement) window.announced.push(announcement.textContent);
        };
        new MutationObserver(record).observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
      });
      const soundsBefore = sounds.panel.length;
      await openMatch("pa-m1", "Athlete 502", "Athlete 503");
      let lastLine = null;
      await eventually(async () => (lastLine = await boardLine()) === current, "the board never came back to the current score").catch(async (error) => {
        const states = await panel.evaluate(() => window.boardStates);
        throw new Error(`${error.message} ${current}: it shows ${lastLine}, after ${states.join(" | ")}; the operator shows ${await shownScore("aka")}:${await shownScore("ao")}`);
      });
      // An announcement shows at once and stays its configured time: a second would have caught it.
      await new Promise((resolve) => setTimeout(resolve, 1000));
      const { boardStates, announced } = await panel.evaluate(() => ({ boardStates: window.boardStates, announced: window.announced }));
      const onReturn = boardStates.filter((state) => state.startsWith("Athlete 502 "));
      assert.deepEqual([...new Set(onReturn)], [current], `the board passed through ${boardStates.join(" | ")}`);
      assert.deepEqual(announced, []);
      assert.deepEqual(sounds.panel.slice(soundsBefore), []);
    });
  });

}
