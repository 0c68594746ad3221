// The timers when a wall clock steps, against the headless program: the operator window and the
// scoreboard of the desk with their clock stepped (+10 min, -1 h, +14 s) during a running match and
// a rest, the stored time left and the signals; stream overlays in a browser whose clock is minutes
// off the desk's; a stored run that cannot be believed; and a step while a match's answer is on its
// way. A step is made as a real one would be: the page's Date is moved, its timers and its
// performance.now() are not.
import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { eventually, followPlayAudio, scenarioFile, signInAndOpenClass, startBrowser, startProgramWithWindows, startServiceAndBrowser, storesFollowNative } from "./harness.mjs";
import { fourEntrantPool, kumiteClass, kumiteEvent } from "./pools.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const repo = join(here, "..");
const ARTEFACTS = join(repo, "build", "e2e-artefacts", "clock-steps");


const CLASS = kumiteClass({ id: 31, eventId: 9, name: "Kumite Senior -67kg" });
const EVENT = kumiteEvent({ id: 9, name: "Clock Cup", classes: [CLASS] });
const POOLS = [fourEntrantPool({ poolId: "pa", classId: CLASS.id, firstAthlete: 501 })];
const json = (status, body) => ({ status, body: JSON.stringify(body), headers: { "Content-Type": "application/json" } });

/**
 * Installed before a page's own scripts: Date and Date.now read the wall clock moved by an offset
 * that `window.__stepClock(ms)` changes, as a step of the machine's clock would. Nothing else of
 * time is touched.
 */
function steppedDate({ offset }) {
  const RealDate = Date;
  let moved = offset;
  function SteppedDate(...args) {
    if (!new.target) return new RealDate(RealDate.now() + moved).toString();
    return args.length === 0 ? new RealDate(RealDate.now() + moved) : new RealDate(...args);
  }
  SteppedDate.prototype = RealDate.prototype;
  SteppedDate.now = () => RealDate.now() + moved;
  SteppedDate.parse = RealDate.parse;
  SteppedDate.UTC = RealDate.UTC;
  window.Date = SteppedDate;
  window.__stepClock = (ms) => void (moved += ms);
}

const MIN = 60_000;
const HOUR = 60 * MIN;

/** "02:56.9" as milliseconds. */
function clockMs(text) {
  const match = /(\d+):(\d\d)(?:\.(\d))?/.exec(text.replace(/\s+/g, ""));
  assert.ok(match, `no time in "${text}"`);
  return Number(match[1]) * MIN + Number(match[2]) * 1000 + Number(match[3] ?? 0) * 100;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function scenarios() {
  let stage;
  let program;
  let windows;
  let main;
  let operator;
  let panel;
  let elsewhere;
  const sounds = { panel: [], controller: [] };
  const announced = (label) => eventually(() => windows.pages.get(label), `no window ${label} was announced and loaded`, 30_000);
  const operatorTime = async () => clockMs(await operator.getByLabel("Timer", { exact: true }).textContent());
  const boardTime = async () => clockMs(await panel.getByTestId("panel-timer").textContent());
  const nativeTimer = () => program.bridge("/__bridge/store/load", { store: "timerPanel" });
  const savedTime = async () => (await program.bridge("/__bridge/web-storage/load", {}))["time-kumite-pa-m2"] ?? null;
  // How far the desk's windows' clocks are off the program's. On a real desk the program and its
  // windows read one clock; here only the windows step, so they are stepped back before the
  // overlays, which count on the program's clock, are read.
  let deskOffset = 0;
  const step = (ms) => {
    deskOffset += ms;
    return Promise.all([operator, panel].map((page) => page.evaluate((ms) => window.__stepClock(ms), ms)));
  };
  const played = (file) => sounds.panel.filter((name) => name === file).length;
  const setTimer = (ms) => operator.evaluate((ms) => window.quorvanelStores.timerPanel.getState().toggle(null, ms), ms);
  // The time left that the desk's own wall clock gives for the stored end, as a window opened now would count it.
  const storedLeft = async () => {
    const { end } = await nativeTimer();
    return end === null ? null : Date.parse(end) - (await operator.evaluate(() => Date.now()));
  };

  /** A stream page on the machine whose clock is `offset` ms off the desk's. */
  const overlayPage = async (path, offset) => {
    const page = await elsewhere.newPage();
    page.setDefaultTimeout(5000);
    page.on("pageerror", (error) => console.error(`[overlay] ${error.message}`));
    page.on("console", (message) => message.type() === "error" && !message.text().startsWith("Failed to load resource") && console.error(`[overlay] ${message.text()}`));
    await page.addInitScript(steppedDate, { offset });
    await page.goto(`http://127.0.0.1:8080${path}`);
    return page;
  };

  before(async () => {
    mkdirSync(ARTEFACTS, { recursive: true });
    stage = await startServiceAndBrowser();
    stage.service.answer("GET /events", () => json(200, [EVENT]));
    stage.service.answer("GET /events/:event", () => json(200, EVENT));
    stage.service.answer("GET /event-classes/:class", () => json(200, { ...CLASS, drawn_at: "2026-02-01T09:00:00.000000Z", drawn: true }));
    stage.service.answer("GET /events/:event/matches-result", () => json(200, { medals: [] }));
    stage.service.answer("GET /event-classes/:class/tournaments", () => json(200, POOLS));
    // Every window of the desk can have its clock stepped.
    await stage.browser.addInitScript(steppedDate, { offset: 0 });
    ({ program, windows } = await startProgramWithWindows(stage, 30_000));
    main = windows.main;
    await main.setViewportSize({ width: 1600, height: 1000 });
    await signInAndOpenClass(main, EVENT.name, CLASS.name);
    await main.getByRole("tab", { name: "Pool 1" }).click();
    await main.locator('[data-node="pa-m2"]').click({ timeout: 20_000 });
    operator = await announced("controller");
    await operator.setViewportSize({ width: 1366, height: 768 });
    followPlayAudio(operator, sounds.controller);
    await operator.getByLabel("aka card").getByText("Athlete 501").waitFor({ timeout: 20_000 });
    await storesFollowNative(operator, program);
    await operator.getByRole("button", { name: "Open Panel" }).click();
    panel = await announced("panel");
    followPlayAudio(panel, sounds.panel);
    await panel.setViewportSize({ width: 1366, height: 768 });
    await operator.getByRole("button", { name: "Show Panel" }).click();
    await panel.getByTestId("panel-timer").waitFor();
    // The overlays of a machine whose clock is not the desk's.
    elsewhere = await startBrowser(join(stage.folders.root, "elsewhere"));
  });

  after(async () => {
    await elsewhere?.close();
    await windows?.close();
    await program?.stop();
    await stage?.close();
  });

  describe("the desk's clock steps during a running match", () => {
    after(() => step(-deskOffset));

    // Each step 1.2 s into a 3:00 match; what the windows and the stores show 3 s later.
    for (const { label, ms } of [
      { label: "+10 min", ms: 10 * MIN },
      { label: "+1 h", ms: HOUR },
      { label: "-1 h", ms: -HOUR },
    ]) {
      test(`${label}: both windows count on, nothing plays, the stored end and the paused time agree with the hall`, async () => {
        // Each step from a desk whose clock is right again.
        await step(-deskOffset);
        await setTimer(180_000);
        sounds.panel.length = 0;
        await operator.getByRole("button", { name: "Start timer" }).click();
        const started = performance.now();
        await sleep(1200);
        await step(ms);
        await sleep(3000);
        const hall = 180_000 - (performance.now() - started);
        const [shownOperator, shownBoard, left] = await Promise.all([operatorTime(), boardTime(), storedLeft()]);
        console.log(`# step ${label}: hall ${(hall / 1000).toFixed(1)} s, operator ${shownOperator / 1000} s, board ${shownBoard / 1000} s, stored end ${(left / 1000).toFixed(1)} s ahead`);
        if (label === "-1 h") {
          await operator.screenshot({ path: join(ARTEFACTS, "operator-after-minus-1h.png") });
          await panel.screenshot({ path: join(ARTEFACTS, "board-after-minus-1h.png") });
        }
        await operator.getByRole("button", { name: "Pause timer" }).click();
        const paused = 180_000 - (performance.now() - started);
        for (const [what, value] of [
          ["the operator window", shownOperator],
          ["the scoreboard", shownBoard],
          ["the stored end", left],
        ])
          assert.ok(Math.abs(value - hall) < 600, `${what} gave ${value} ms left where the hall had ${Math.round(hall)}`);
        await eventually(async () => (await nativeTimer()).end === null, "the pause was not stored");
        const { remainingTime } = await nativeTimer();
        assert.ok(Math.abs(remainingTime - paused) < 600, `paused at ${remainingTime} ms where the hall had ${Math.round(paused)}`);
        // The saved time is written after the tick writes still on their way, each in its turn:
        // it is judged once the native side holds the pause's.
        let saved = null;
        const held = await eventually(async () => (saved = Number(await savedTime())) === remainingTime, "").then(
          () => true,
          () => false,
        );
        assert.ok(held, `the saved match time ${saved} is not the paused time ${remainingTime}`);
        assert.deepEqual(sounds.panel, [], "a signal played");
      });
    }

    test("+14 s at 26.9 s of a 30 s match: the 15-second signal and time-over each play once, at their times", async () => {
      await step(-deskOffset);
      await setTimer(30_000);
      sounds.panel.length = 0;
      const heard = [];
      const listener = (request) => {
        if (request.url().includes("/__bridge/invoke/play_audio")) heard.push([JSON.parse(request.postData()).filename, performance.now()]);
      };
      panel.on("request", listener);
      await operator.getByRole("button", { name: "Start timer" }).click();
      const started = performance.now();
      await sleep(3100);
      await step(14_000);
      await sleep(3000);
      const [shownOperator, shownBoard, left] = await Promise.all([operatorTime(), boardTime(), storedLeft()]);
      const hall = 30_000 - (performance.now() - started);
      console.log(`# step +14 s at 26.9 s, 3 s later: hall ${(hall / 1000).toFixed(1)} s, operator ${shownOperator / 1000} s, board ${shownBoard / 1000} s, stored end ${left === null ? "none" : (left / 1000).toFixed(1) + " s ahead"}`);
      // A second step after the warning, back by an hour, must not put the end off either.
      await eventually(() => played("15-sec.wav") === 1, "no 15-second signal", 15_000);
      await step(-HOUR);
      await eventually(() => played("time-over.wav") === 1, "no time-over", 20_000);
      await operator.getByRole("button", { name: "Start timer" }).waitFor();
      panel.off("request", listener);
      await sleep(1000);
      const at = Object.fromEntries(heard.map(([file, when]) => [file, (when - started) / 1000]));
      console.log(`# step +14 s at 26.9 s: 15-sec.wav at ${at["15-sec.wav"]?.toFixed(1)} s, time-over.wav at ${at["time-over.wav"]?.toFixed(1)} s of the run`);
      assert.deepEqual(sounds.panel, ["15-sec.wav", "time-over.wav"]);
      assert.ok(Math.abs(at["15-sec.wav"] - 15) < 1, `the 15-second signal came ${at["15-sec.wav"]} s into the run`);
      assert.ok(Math.abs(at["time-over.wav"] - 30) < 1, `time-over came ${at["time-over.wav"]} s into the run`);
      assert.equal((await nativeTimer()).remainingTime, 0);
      assert.equal(await savedTime(), null, "the ended match kept a saved time");
    });

    test("a rest of 60 s with a step of -1 h reads what is left of the minute on the board, and its stored end follows", async () => {
      await step(-deskOffset);
      const rest = operator.getByLabel("Rest Timer");
      await rest.getByRole("button", { name: "Start Rest Timer" }).click();
      const started = performance.now();
      await panel.getByLabel("Rest timer").waitFor();
      await sleep(1000);
      await step(-HOUR);
      await sleep(3000);
      const shown = clockMs(await panel.getByLabel("Rest timer").innerText());
      const hall = 60_000 - (performance.now() - started);
      const { end } = await program.bridge("/__bridge/store/load", { store: "restTimerPanel" });
      const left = Date.parse(end) - (await operator.evaluate(() => Date.now()));
      console.log(`# step -1 h in a 60 s rest: hall ${(hall / 1000).toFixed(1)} s, board ${shown / 1000} s, stored end ${(left / 1000).toFixed(1)} s ahead`);
      assert.ok(shown <= hall + 1000 && shown >= hall - 1500, `the rest read ${shown} ms where the hall had ${Math.round(hall)}`);
      assert.ok(Math.abs(left - hall) < 600, `the stored rest ends ${left} ms ahead where the hall had ${Math.round(hall)}`);
      await rest.getByRole("button", { name: "Cancel Rest Timer" }).click();
      await panel.getByLabel("Rest timer").waitFor({ state: "detached" });
    });
  });

  describe("overlays on a machine whose clock is off the desk's", () => {
    for (const { label, ms } of [
      { label: "2 min behind", ms: -2 * MIN },
      { label: "10 min ahead", ms: 10 * MIN },
    ]) {
      test(`an overlay ${label} reads the scoreboard's time`, async () => {
        const pages = [];
        for (const style of ["", "?style=1"]) pages.push(await overlayPage(`/stream${style}`, ms));
        await setTimer(180_000);
        await operator.getByRole("button", { name: "Start timer" }).click();
        await sleep(1500);
        try {
          for (const [i, page] of pages.entries()) {
            const [before, overlay, afterwards] = [await boardTime(), clockMs(await page.getByTestId("timer").innerText()), await boardTime()];
            const board = (before + afterwards) / 2;
            console.log(`# overlay ${label}${i ? " (style 1)" : ""}: overlay ${overlay / 1000} s, scoreboard ${board / 1000} s`);
            assert.ok(Math.abs(overlay - board) <= 250, `the overlay read ${overlay} ms where the scoreboard read ${board}`);
          }
        } finally {
          await operator.getByRole("button", { name: "Pause timer" }).click();
          for (const page of pages) await page.close();
        }
      });
    }

    test("a stored run that ends an hour too late shows as a timer not started, everywhere, and plays nothing", async () => {
      await setTimer(180_000);
      const overlay = await overlayPage("/stream", 0);
      sounds.panel.length = 0;
      // What a desk stopped with its timer running leaves when it comes back on a clock an hour back.
      await operator.evaluate(() => window.quorvanelStores.timerPanel.setState({ end: new Date(Date.now() + 3_600_000 + 168_000), remainingTime: 0 }));
      await eventually(async () => (await nativeTimer()).end !== null, "the run was not stored");
      await sleep(1500);
      assert.equal(await panel.getByTestId("panel-timer").innerText(), "03:00.0");
      assert.equal(await overlay.getByTestId("timer").innerText(), "03:00.0");
      assert.deepEqual(sounds.panel, []);
      await overlay.close();
      await setTimer(180_000);
    });
  });

  describe("a step while the operator window waits for a match", () => {
    test("-10 min while the answer is held back: the window still draws the match when it comes", async () => {
      let release;
      const held = new Promise((resolve) => (release = resolve));
      let asked = false;
      await operator.route("**/__bridge/invoke/get_kumite_bracket_information", async (route) => {
        asked = true;
        await held;
        await route.continue();
      });
      await main.bringToFront();
      await main.locator('[data-node="pa-m3"]').click();
      await eventually(() => asked, "the operator window never asked for the match");
      await operator.evaluate(() => window.__stepClock(-10 * 60_000));
      await sleep(200);
      release();
      await operator.getByLabel("aka card").getByText("Athlete 503").waitFor({ timeout: 10_000 });
      await operator.unroute("**/__bridge/invoke/get_kumite_bracket_information");
    });
  });
}

scenarioFile(import.meta.url, "timers across steps of the wall clock", () => {
  process.chdir(repo);
  scenarios();
}, { figures: /^# (step|overlay)/ });
