// A kata side's total against its seats, wherever a juror's score lands: a corrected score sent in
// the first milliseconds after the operator's switch to the next match, and the desk killed right
// after it stored a score. The stored total, the total the reopened operator window shows and the one
// the online service ends with must each be the rule's (every seat filled, the highest and the lowest
// left out). And the jury page: a send it is told was stored never reads "Locked" on its way.
import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { eventually, scenarioFile, startProgramWithWindows, startServiceAndBrowser } from "./harness.mjs";
import { endJuryScenario, followJuryFeed, juryKeys, seedKataMatch } from "./kata-jury-match.mjs";

const SHOTS = process.env.QUORVANEL_SHOTS ?? join(dirname(fileURLToPath(import.meta.url)), "..", "build", "e2e-artefacts", "kata-totals");
const FIRST_LOAD_MS = 30_000;
const VENUE = "http://127.0.0.1:8080";
const plugin = (name) => `/__bridge/invoke/${encodeURIComponent(`plugin:${name}`)}`;
// Match 1 (kp-2: AKA kp-4, AO kp-5) and match 2 (kp-3: AKA kp-6, AO kp-7).
const FIRST = { match: "kp-2", aka: "kp-4", ao: "kp-5" };
const NEXT = { match: "kp-3", aka: "kp-6", ao: "kp-7" };
const JURIES = 5;
// Tries of the switch, across its first 300 ms and densest where a score can still be taken for the
// match being left; kills, across the 40 ms after a store; the operator window's opening and closing,
// each across a second. QUORVANEL_WIDE_SWEEPS=1 sweeps each evenly and densely, for the figures
// (minutes rather than seconds).
const WIDE = process.env.QUORVANEL_WIDE_SWEEPS === "1";
const steps = (last, step) => Array.from({ length: last / step + 1 }, (_, index) => index * step);
const SWITCH_DELAYS = WIDE ? steps(300, 10) : [0, 0, 1, 2, 3, 4, 5, 6, 8, 10, 12, 15, 20, 30, 50, 80, 120, 170, 230, 290];
const KILL_DELAYS = WIDE ? steps(40, 2) : [0, 20, 40];
// Scores sent while the operator window reads the match it shows again (its read takes some ms).
const RELOAD_DELAYS = [0, 1, 2, 3, 4, 6, 8, 10, 15, 20];
const WINDOW_DELAYS = WIDE ? steps(1000, 50) : [0, 100, 200, 300, 450, 600, 800, 1000];

/** The rule: every seat filled, the highest and the lowest left out, the rest summed (points). */
function ruleTotal(scores) {
  const tenths = [];
  for (let jury = 1; jury <= JURIES; jury += 1) {
    const seat = scores.find((s) => s.jury === jury);
    if (seat?.tech === null || seat?.tech === undefined) return null;
    tenths.push(Math.round(seat.tech * 10));
  }
  return (tenths.reduce((a, b) => a + b, 0) - Math.max(...tenths) - Math.min(...tenths)) / 10;
}
const sameTotal = (a, b) => (a === null || a === undefined ? b === null || b === undefined : b !== null && b !== undefined && Math.abs(a - b) < 0.005);

/** A device's score, sent with its own jury's key out of `keys`. */
const postScore = (keys, body) =>
  fetch(`${VENUE}/jury`, { method: "PUT", headers: { "Content-Type": "application/json", "X-Jury-Key": keys[body.jury] }, body: JSON.stringify(body) });

scenarioFile(
  import.meta.url,
  "kata totals follow their seats",
  () => {
    let stage;
    let program;
    let windows;
    let controller;
    let feed;
    /** Every jury's key, by jury. */
    let keys;
    const phones = [];

    const invoke = (command, args = {}) => program.bridge(`/__bridge/invoke/${command}`, args);
    const info = (match) => invoke("get_kata_bracket_information", { bracketId: match.match });
    const openBracket = (bracket) => program.bridge(plugin("event|emit"), { event: "open-bracket", payload: { bracket, type: "kata" } });
    const newestPanels = (from) => new Map(feed.since(from, "InitJuryPanel").map((p) => [p.jury, p]));
    const shown = () => controller.evaluate(() => window.quorvanelStores.kataMatch.getState());

    async function openController(match) {
      await program.bridge(plugin("webview|create_webview_window"), {
        options: { label: "controller", url: `/controller?type=kata&bracket=${match.match}`, title: "Operator", maximized: true },
      });
      controller = await windows.window("controller");
      await controller.getByRole("table", { name: "AKA jury scores" }).waitFor({ timeout: FIRST_LOAD_MS });
    }

    /** The operator opens `match`; answers the panels its juries were told. */
    async function load(match) {
      const from = feed.messages.length;
      await openBracket(match.match);
      await eventually(() => [1, 2, 3, 4, 5].every((jury) => newestPanels(from).get(jury)?.participant?.name), `the juries were not told ${match.match}`, FIRST_LOAD_MS);
      await eventually(async () => (await shown()).aka.bracketId === match.aka, `the window does not show ${match.match}`, FIRST_LOAD_MS);
      return newestPanels(from);
    }

    async function start() {
      ({ program, windows } = await startProgramWithWindows(stage, FIRST_LOAD_MS));
      await windows.main.waitForFunction(() => window.quorvanelStores !== undefined);
      keys = await juryKeys(program);
      feed = await followJuryFeed();
    }

    /** Every device score of the side removed, as the operator does before a side is scored again. */
    async function clear(side) {
      for (let jury = 1; jury <= JURIES; jury += 1) await invoke("delete_score", { bracketId: side, jury }).catch(() => undefined);
    }

    /** The owed writes have reached the service. */
    const drained = () => eventually(async () => (await invoke("list_owed_pushes")).length === 0, "the desk still owes the service", 20_000);
    const servedTotal = (side) => stage.service.requestsTo("PUT", `/kata-brackets/${side}/total-score`).at(-1)?.body.total_score ?? null;

    before(async () => {
      stage = await startServiceAndBrowser();
      await start();
      await seedKataMatch(program);
      await openController(FIRST);
      await load(FIRST);
    });

    after(() => endJuryScenario({ feed, phones, windows, program, stage }));

    describe("the operator's switch to the next match", () => {
      test("a corrected score sent in its first 300 ms leaves every total as its seats give it, stored, shown again and online", async () => {
        const counts = { tries: 0, stored: 0, refused: 0, database: 0, reopened: 0, service: 0 };
        for (const delay of SWITCH_DELAYS) {
          counts.tries += 1;
          await clear(FIRST.aka);
          const panels = await load(FIRST);
          // Five juries score AKA; the operator unlocks J5 for a correction and opens the next match.
          const first = [80, 75, 72, 70, 65];
          for (const [index, score] of first.entries()) {
            const jury = index + 1;
            const answer = await postScore(keys, { jury, score, panel: panels.get(jury).panel });
            assert.equal(answer.status, 200, `jury ${jury}: ${await answer.text()}`);
          }
          const five = (await info(FIRST)).bracket.aka.scores.find((s) => s.jury === 5);
          await invoke("toggle_jury_lock", { scoreId: five.id, locked: false });
          const switched = openBracket(NEXT.match);
          await new Promise((resolve) => setTimeout(resolve, delay));
          const answer = await postScore(keys, { jury: 5, score: 81, panel: panels.get(5).panel });
          await switched;
          if (answer.status === 200) counts.stored += 1;
          else counts.refused += 1;
          await eventually(async () => (await shown()).aka.bracketId === NEXT.aka, "the next match is not shown");
          const { aka } = (await info(FIRST)).bracket;
          if (!sameTotal(aka.total_score, ruleTotal(aka.scores))) counts.database += 1;
          // The operator comes back to the match: the window shows what the desk holds.
          await load(FIRST);
          await eventually(async () => (await shown()).aka.scores[4].value === Math.round(aka.scores.find((s) => s.jury === 5).tech * 10), "the reopened match does not show J5's seat");
          if (!sameTotal((await shown()).aka.totalScore, ruleTotal(aka.scores))) counts.reopened += 1;
          await drained();
          if (!sameTotal(servedTotal(FIRST.aka), ruleTotal(aka.scores))) counts.service += 1;
        }
        mkdirSync(SHOTS, { recursive: true });
        const SIZES = [
          { width: 1366, height: 768 },
          { width: 1920, height: 1080 },
        ];
        const shoot = async (page, name) => {
          for (const size of SIZES) {
            await page.setViewportSize(size);
            await page.screenshot({ path: join(SHOTS, `${name}-${size.width}x${size.height}.png`) });
          }
        };
        await shoot(controller, "operator-after-switch");
        // What the audience sees of the same match once the operator shows the board and its scores.
        await program.bridge(plugin("webview|create_webview_window"), { options: { label: "panel", url: "/panel", title: "Scoreboard" } });
        const board = await windows.window("panel");
        await board.waitForFunction(() => window.quorvanelStores !== undefined);
        await controller.evaluate(() => window.quorvanelStores.showPanel.getState().toggle(true));
        await controller.getByRole("button", { name: "Show Score" }).click();
        const { aka: shownAka } = (await info(FIRST)).bracket;
        await board.getByTestId("kata-total").filter({ hasText: ruleTotal(shownAka.scores).toFixed(2) }).first().waitFor();
        await shoot(board, "scoreboard-after-switch");
        console.log(`figure: switch, ${counts.tries} corrected scores sent 0 to ${SWITCH_DELAYS.at(-1)} ms after it: ${JSON.stringify(counts)}`);
        assert.equal(counts.database, 0, "a stored total disagrees with its seats");
        assert.equal(counts.reopened, 0, "the reopened window shows a total its seats do not give");
        assert.equal(counts.service, 0, "the service ends with a total the seats do not give");
        // The higher total by the rule is the side the operator sees ahead: AKA's 8.0 7.5 7.2 7.0 and
        // J5 give AKA the total the desk holds, and AO, never scored, none.
        const { bracket } = await info(FIRST);
        assert.ok(sameTotal(bracket.aka.total_score, ruleTotal(bracket.aka.scores)));
        assert.equal(bracket.ao.total_score ?? null, null);
      });
    });

    describe("the operator opening the match shown again", () => {
      test("a score stored while the window reads the match again stays in its table and on the phone", async () => {
        const counts = { tries: 0, stored: 0, table: 0, phone: 0 };
        for (const delay of RELOAD_DELAYS) {
          counts.tries += 1;
          await clear(FIRST.aka);
          const panels = await load(FIRST);
          for (const [index, score] of [79, 76, 74, 72].entries()) assert.equal((await postScore(keys, { jury: index + 1, score, panel: panels.get(index + 1).panel })).status, 200);
          // The operator picks the same match again; J5's panel stays its own (the same side).
          const from = feed.messages.length;
          const reread = openBracket(FIRST.match);
          await new Promise((resolve) => setTimeout(resolve, delay));
          const answer = await postScore(keys, { jury: 5, score: 81, panel: panels.get(5).panel });
          await reread;
          if (answer.status !== 200) continue;
          counts.stored += 1;
          // The window has read the match again once the juries were told it again.
          await eventually(() => [1, 2, 3, 4, 5].every((jury) => newestPanels(from).get(jury)), "the juries were not told the match again");
          const missing = async () => (await shown()).aka.scores[4].value !== 81;
          if (await missing()) {
            await new Promise((resolve) => setTimeout(resolve, 500));
            if (await missing()) counts.table += 1;
          }
          const fifth = feed.messages.filter((m) => m.jury === 5 && (m.type === "InitJuryPanel" || m.type === "UpdateScore")).at(-1);
          if (fifth?.score !== 81 || fifth?.locked !== true) counts.phone += 1;
        }
        console.log(`figure: the match opened again, ${counts.tries} fifth scores sent 0 to ${RELOAD_DELAYS.at(-1)} ms after: ${JSON.stringify(counts)}`);
        assert.ok(counts.stored > 0, "no score was taken while the window read the match again");
        assert.equal(counts.table, 0, "a stored score is missing from the window's table");
        assert.equal(counts.phone, 0, "a phone was last shown another value than the stored one");
      });
    });

    describe("the operator window opened and closed", () => {
      test("a score sent just after it opens, or just before it closes, leaves every total as its seats give it", async () => {
        const counts = { tries: 0, stored: 0, refused: 0, database: 0, reopened: 0, service: 0 };
        const closeController = async () => {
          await program.bridge(plugin("window|close"), { label: "controller" });
          await eventually(async () => !(await program.bridge(plugin("window|get_all_windows"))).includes("controller"), "the window stays");
        };
        // Four juries have scored AKA; the fifth completes the side at a moment of the window's life.
        const fourScored = async () => {
          await clear(FIRST.aka);
          const panels = await load(FIRST);
          for (const [index, score] of [79, 76, 74, 72].entries()) assert.equal((await postScore(keys, { jury: index + 1, score, panel: panels.get(index + 1).panel })).status, 200);
          return panels;
        };
        // What the service ends with: J5's seat as stored, and the rule's total.
        const served = async () => {
          await drained();
          const { aka } = (await info(FIRST)).bracket;
          const five = aka.scores.find((s) => s.jury === 5);
          const fiveServed = five ? stage.service.requestsTo("PUT", `/kata-brackets/${FIRST.aka}/score/${five.id}`).at(-1)?.body.tech : undefined;
          if (!sameTotal(servedTotal(FIRST.aka), ruleTotal(aka.scores)) || (five && !sameTotal(fiveServed, five.tech))) counts.service += 1;
        };
        const judge = async () => {
          await eventually(async () => (await shown()).aka.bracketId === FIRST.aka, "the reopened window does not show the match", FIRST_LOAD_MS);
          const { aka } = (await info(FIRST)).bracket;
          if (!sameTotal(aka.total_score, ruleTotal(aka.scores))) counts.database += 1;
          const five = aka.scores.find((s) => s.jury === 5);
          await eventually(async () => (await shown()).aka.scores[4].value === (five ? Math.round(five.tech * 10) : null), "the reopened window does not show J5's seat");
          if (!sameTotal((await shown()).aka.totalScore, ruleTotal(aka.scores))) counts.reopened += 1;
        };
        for (const delay of WINDOW_DELAYS) {
          // Just after the window opens.
          counts.tries += 1;
          const panels = await fourScored();
          await closeController();
          const opening = openController(FIRST);
          await new Promise((resolve) => setTimeout(resolve, delay));
          const answer = await postScore(keys, { jury: 5, score: 81, panel: panels.get(5).panel });
          if (answer.status === 200) counts.stored += 1;
          else counts.refused += 1;
          await opening;
          await judge();
          await served();
          // Before it closes: what the desk stored goes out with no operator window open.
          counts.tries += 1;
          const again = await fourScored();
          const sent = postScore(keys, { jury: 5, score: 68, panel: again.get(5).panel });
          await new Promise((resolve) => setTimeout(resolve, delay));
          await closeController();
          if ((await sent).status === 200) counts.stored += 1;
          else counts.refused += 1;
          await served();
          await openController(FIRST);
          await judge();
        }
        console.log(`figure: window, ${counts.tries} fifth scores sent 0 to ${WINDOW_DELAYS.at(-1)} ms after the opening or before the closing: ${JSON.stringify(counts)}`);
        assert.equal(counts.database, 0, "a stored total disagrees with its seats");
        assert.equal(counts.reopened, 0, "the reopened window shows a total its seats do not give");
        assert.equal(counts.service, 0, "the service ends with a total the seats do not give");
      });
    });

    describe("the jury page", () => {
      test("ten accepted sends go from 'Sending' to 'Sent' with no 'Locked' between", async () => {
        const panels = await load(FIRST);
        await clear(FIRST.aka);
        await load(NEXT);
        await load(FIRST);
        const phone = await stage.browser.newPage();
        phones.push(phone);
        await phone.setViewportSize({ width: 390, height: 844 });
        phone.setDefaultTimeout(5000);
        await phone.goto(`http://127.0.0.3:8080/jury?jury=3&key=${keys[3]}`);
        await eventually(async () => (await phone.getByTestId("participant").innerText()) === "Performer 4", "the phone does not show AKA");
        await phone.evaluate(() => {
          window.statusTexts = [];
          const status = document.getElementById("status");
          new MutationObserver(() => window.statusTexts.push(status.textContent)).observe(status, { childList: true, characterData: true, subtree: true });
        });
        const flashes = [];
        for (let send = 0; send < 10; send += 1) {
          const score = 71 + send;
          await eventually(async () => !(await phone.getByTestId("wholes-7").isDisabled()), "the phone is not free to score");
          await phone.evaluate(() => (window.statusTexts = []));
          await phone.getByTestId(`wholes-${Math.floor(score / 10)}`).click();
          await phone.getByTestId(`tenths-${score % 10}`).click();
          await phone.getByTestId("send").click();
          const sent = `Sent ${(score / 10).toFixed(1)}`;
          await eventually(async () => (await phone.getByTestId("status").innerText()) === sent, `the phone does not say ${sent}`, 7000).catch(async (error) => {
            throw new Error(`${error.message}: it went ${JSON.stringify(await phone.evaluate(() => window.statusTexts))}`);
          });
          const texts = await phone.evaluate(() => window.statusTexts);
          const sending = texts.findIndex((t) => t.startsWith("Sending"));
          const between = texts.slice(sending, texts.indexOf(sent));
          if (sending < 0 || between.some((t) => t === "Locked")) flashes.push(texts);
          // The operator frees the seat again, as for a correction: in the operator window, once it
          // shows the score locked.
          await controller.getByRole("table", { name: "AKA jury scores" }).getByRole("button", { name: "Unlock J3" }).click();
        }
        assert.ok(panels.get(3));
        assert.deepEqual(flashes, [], "a send read 'Locked' on its way to 'Sent'");
      });
    });

    describe("the desk killed right after a store", () => {
      test("after the restart each total follows its seats and the service gets what it was owed", async () => {
        const counts = { kills: 0, stored: 0, database: 0, reopened: 0, service: 0 };
        for (const delay of KILL_DELAYS) {
          counts.kills += 1;
          await clear(FIRST.aka);
          const panels = await load(FIRST);
          const scores = [78, 74, 73, 71, 69 + Math.round(delay / 4)];
          let last;
          for (const [index, score] of scores.entries()) {
            last = await postScore(keys, { jury: index + 1, score, panel: panels.get(index + 1).panel });
            if (last.status === 200) counts.stored += 1;
          }
          assert.equal(last.status, 200);
          await new Promise((resolve) => setTimeout(resolve, delay));
          feed.stop();
          await program.kill("SIGKILL");
          await windows.close().catch(() => undefined);
          await start();
          const { aka } = (await info(FIRST)).bracket;
          if (!sameTotal(aka.total_score, ruleTotal(aka.scores))) counts.database += 1;
          // The main window sends what was owed; no operator window is open yet.
          await drained();
          if (!sameTotal(servedTotal(FIRST.aka), ruleTotal(aka.scores))) counts.service += 1;
          for (const seat of aka.scores)
            assert.ok(stage.service.requestsTo("PUT", `/kata-brackets/${FIRST.aka}/score/${seat.id}`).length > 0, `jury ${seat.jury}'s score was never pushed`);
          await openController(FIRST);
          await eventually(async () => (await shown()).aka.bracketId === FIRST.aka, "the reopened window does not show the match", FIRST_LOAD_MS);
          if (!sameTotal((await shown()).aka.totalScore, ruleTotal(aka.scores))) counts.reopened += 1;
        }
        console.log(`figure: kill -9, ${counts.kills} kills 0 to ${KILL_DELAYS.at(-1)} ms after the fifth store: ${JSON.stringify(counts)}`);
        assert.equal(counts.database, 0, "a stored total disagrees with its seats after the restart");
        assert.equal(counts.reopened, 0, "the reopened window shows a total its seats do not give");
        assert.equal(counts.service, 0, "the service does not end with the total the seats give");
      });
    });
  },
  { figures: /figure:/ },
);
