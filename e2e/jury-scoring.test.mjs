// Seven jury phones scoring one kata performance against the headless program: the phones are the
// venue server's jury page in Chromium, a Node client reads the jury feed as a device does, and the
// operator window's score table, the database, the online service and the scoreboard are checked
// after each step.
import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { eventually, scenarioFile, startProgramWithWindows, startServiceAndBrowser } from "./harness.mjs";
import { endJuryScenario, followJuryFeed, juryKeys, post, seedKataMatch } from "./kata-jury-match.mjs";

const ARTEFACTS = join(dirname(fileURLToPath(import.meta.url)), "..", "build", "e2e-artefacts", "jury-scoring");
const FIRST_LOAD_MS = 30_000;

const plugin = (name) => `/__bridge/invoke/${encodeURIComponent(`plugin:${name}`)}`;

async function screenshot(page, name) {
  mkdirSync(ARTEFACTS, { recursive: true });
  await page.screenshot({ path: join(ARTEFACTS, `${name}.png`), fullPage: true });
}

scenarioFile(import.meta.url, "seven jury phones", () => {
  let stage;
  let service;
  let browser;
  let program;
  let windows;
  let feed;
  let key;
  let controller;
  let panel;
  const phones = [];
  const sounds = [];

  const info = () => program.bridge("/__bridge/invoke/get_kata_bracket_information", { bracketId: "kp-2" });
  const akaScores = async () => {
    const { bracket } = await info();
    return Object.fromEntries(bracket.aka.scores.map((s) => [s.jury, s.tech]));
  };
  const table = () => controller.getByRole("table", { name: "AKA jury scores" });
  const cell = (jury) => table().locator(`td[data-jury="${jury}"]`);
  const cells = () => table().locator("td[data-jury]").allInnerTexts();
  const marks = () => table().locator("td[data-jury]").evaluateAll((tds) => tds.map((td) => td.dataset.mark));
  const totalPushes = () => service.requestsTo("PUT", "/kata-brackets/kp-4/total-score").map((r) => r.body.total_score);
  // Each jury's newest panel from position `from` on. A phone whose feed fell silent on a loaded
  // machine opens another, which is answered with its panel again: a jury may be told more than once.
  const newestPanels = (from) => new Map(feed.since(from, "InitJuryPanel").map((p) => [p.jury, p]));
  const everyJuryTold = (from) => [1, 2, 3, 4, 5, 6, 7].every((jury) => newestPanels(from).has(jury));
  // A device's stored score locks its slot, and the desk refuses the next device score there until
  // the operator unlocks it, as an operator does to let a jury score again.
  const unlock = async (...juries) => {
    for (const jury of juries) {
      await table().getByRole("button", { name: `Unlock J${jury}` }).click();
      await table().getByRole("button", { name: `Lock J${jury}` }).waitFor();
    }
  };
  const cellsRead = (expected) => eventually(async () => JSON.stringify(await cells()) === JSON.stringify(expected), `the table does not read ${expected}`);

  before(async () => {
    stage = await startServiceAndBrowser();
    ({ service, browser } = stage);
    ({ program, windows } = await startProgramWithWindows(stage, FIRST_LOAD_MS));
    await windows.main.waitForFunction(() => window.quorvanelStores !== undefined);
    await seedKataMatch(program);
    key = await juryKeys(program);
    feed = await followJuryFeed();
    for (let jury = 1; jury <= 7; jury += 1) {
      const phone = await browser.newPage();
      phone.setDefaultTimeout(5000);
      // Each phone at an address of its own, as separate devices are: one browser keeps at most six
      // connections to a host, and every phone holds one open for its feed.
      await phone.goto(`http://127.0.0.${jury}:8080/jury?jury=${jury}&key=${key[jury]}`);
      phones.push(phone);
    }
    await program.bridge(plugin("webview|create_webview_window"), { options: { label: "panel", url: "/panel", title: "Scoreboard" } });
    panel = await windows.window("panel");
    panel.on("request", (request) => {
      if (request.url().includes("/__bridge/invoke/play_audio")) sounds.push(JSON.parse(request.postData()).filename);
    });
    await panel.waitForFunction(() => window.quorvanelStores !== undefined);
  });

  after(() => endJuryScenario({ feed, phones, windows, program, stage }));

  describe("one performance", () => {
    test("loading the match sets every device to AKA as stored", async () => {
      const from = feed.messages.length;
      await program.bridge(plugin("webview|create_webview_window"), {
        options: { label: "controller", url: "/controller?type=kata&bracket=kp-2", title: "Operator", maximized: true },
      });
      controller = await windows.window("controller");
      await table().waitFor({ timeout: FIRST_LOAD_MS });
      // The window tells the devices one after the other, each a call of its own, as part of its
      // first load: on a loaded machine that takes as long.
      await eventually(() => everyJuryTold(from), "seven panels were not sent", FIRST_LOAD_MS).catch((error) => {
        throw new Error(`${error.message}: ${JSON.stringify(feed.since(from, "InitJuryPanel"))}`);
      });
      const panels = [...newestPanels(from).values()];
      assert.deepEqual(panels.map((p) => p.jury).sort(), [1, 2, 3, 4, 5, 6, 7]);
      for (const p of panels) {
        const { panel, ...shown } = p;
        assert.ok(Number.isInteger(panel) && panel > 0, `panel number ${panel}`);
        assert.deepEqual(
          { ...shown, jury: 0 },
          {
            type: "InitJuryPanel", jury: 0, score: 70, color: "aka", locked: false, kata: "",
            participant: { type: "SingleParticipant", name: "Performer 4", contingent: "South", school: "Dojo 4" },
          },
        );
      }
      await eventually(async () => (await phones[6].getByTestId("participant").innerText()) === "Performer 4", "phone 7 does not show AKA's athlete");
      assert.equal(await phones[6].locator("#side").getAttribute("class"), "aka");
      assert.equal(await phones[6].getByTestId("color").innerText(), "AKA");
      assert.equal(await phones[6].getByTestId("display").innerText(), "7.0");
      // The scoreboard follows the same store; its copy must be current before it can signal.
      await eventually(() => panel.evaluate(() => window.quorvanelStores.kataMatch.getState().aka.bracketId === "kp-4"), "the scoreboard has not the match");
      await screenshot(phones[6], "phone-loaded");
    });

    test("a phone's score fills its cell, is stored, pushed and locks the phone", async () => {
      const phone = phones[1];
      await phone.getByTestId("wholes-8").click();
      await phone.getByTestId("tenths-1").click();
      await phone.getByTestId("send").click();
      await eventually(async () => (await cell(2).innerText()) === "8.1", "J2 does not show 8.1");
      await eventually(async () => (await akaScores())[2] !== undefined, "the score is not stored");
      assert.ok(Math.abs((await akaScores())[2] - 8.1) < 1e-6);
      const pushed = await eventually(() => service.requestsTo("PUT", "/kata-brackets/kp-4/score/:scoreId").at(-1), "the score was not pushed");
      assert.equal(pushed.body.jury, 2);
      assert.ok(Math.abs(pushed.body.tech - 8.1) < 1e-6);
      assert.equal(pushed.body.locked, true);
      const slot = await controller.evaluate(() => window.quorvanelStores.kataMatch.getState().aka.scores[1]);
      assert.deepEqual(slot, { id: pushed.body.id, value: 81, locked: true });
      await eventually(async () => (await phone.getByTestId("status").innerText()) === "Sent 8.1", "the phone does not confirm");
    });

    test("five scores give the total without the highest and the lowest", async () => {
      const values = [80, 75, 72, 70, 65];
      // Jury 2's score of the last step is locked: refused until the operator unlocks it.
      const refused = await post(2, 75, key);
      assert.equal(refused.status, 423);
      assert.deepEqual(await refused.json(), { reason: "the score is locked" });
      await unlock(2);
      for (const [index, value] of values.entries()) assert.equal((await post(index + 1, value, key)).status, 200);
      await cellsRead(["8.0", "7.5", "7.2", "7.0", "6.5"]);
      assert.deepEqual(await marks(), ["struck", "counted", "counted", "counted", "struck"]);
      await controller.getByLabel("AKA total").filter({ hasText: "21.70" }).waitFor();
      await eventually(() => totalPushes().at(-1) === 21.7, "the total was not pushed");
      await eventually(async () => Math.abs(((await info()).bracket.aka.total_score ?? 0) - 21.7) < 1e-5, "the total is not stored");
      await eventually(() => sounds.includes("15-sec.wav"), "the scoreboard gave no signal");
      await screenshot(controller, "operator-total");
      // What the audience sees of it, once the operator shows the board and its scores.
      await controller.evaluate(() => window.quorvanelStores.showPanel.getState().toggle(true));
      await controller.getByRole("button", { name: "Show Score" }).click();
      await panel.getByTestId("kata-total").filter({ hasText: "21.70" }).waitFor();
      await screenshot(panel, "scoreboard-total");
    });

    test("two juries posting at the same moment are both kept", async () => {
      await unlock(2, 4);
      const answers = await Promise.all([post(2, 77, key), post(4, 66, key)]);
      assert.deepEqual(answers.map((a) => a.status), [200, 200]);
      await cellsRead(["8.0", "7.7", "7.2", "6.6", "6.5"]);
      await controller.getByLabel("AKA total").filter({ hasText: "21.50" }).waitFor();
      await eventually(async () => {
        const stored = await akaScores();
        return Math.abs(stored[2] - 7.7) < 1e-6 && Math.abs(stored[4] - 6.6) < 1e-6;
      }, "one of the two scores is not stored");
      await eventually(async () => Math.abs(((await info()).bracket.aka.total_score ?? 0) - 21.5) < 1e-5, "the stored total is not the newest");
    });

    test("a total held back on its way is not overtaken by the newer one", async () => {
      const near = (value, expected) => value !== null && value !== undefined && Math.abs(value - expected) < 1e-5;
      // The last step's newest total may still be on its way; the one held back must be this step's.
      await eventually(() => near(totalPushes().at(-1), 21.5), "the last step's total was not pushed");
      await unlock(4, 5);
      const held = service.holdBack("PUT /kata-brackets/kp-4/total-score");
      assert.equal((await post(5, 70, key)).status, 200);
      await controller.getByLabel("AKA total").filter({ hasText: "21.90" }).waitFor();
      await held.arrived;
      const from = totalPushes().length;
      assert.equal((await post(4, 74, key)).status, 200);
      await controller.getByLabel("AKA total").filter({ hasText: "22.30" }).waitFor();
      held.release();
      // Sent side by side, the newer total would be taken first and the held one would end the list.
      await eventually(() => {
        const taken = totalPushes().slice(from);
        return taken.some((total) => near(total, 21.9)) && near(taken.at(-1), 22.3);
      }, "the service does not end with the newest total");
      await eventually(async () => near((await info()).bracket.aka.total_score, 22.3), "the newest total is not stored");
    });

    test("jury 1 giving 0 zeroes the side and tells every device", async () => {
      await unlock(1);
      const from = feed.messages.length;
      assert.equal((await post(1, 0, key)).status, 200);
      await cellsRead(["0.0", "0.0", "0.0", "0.0", "0.0"]);
      await controller.getByLabel("AKA total").filter({ hasText: "0.00" }).waitFor();
      await eventually(() => feed.since(from, "UpdateScore").length === 5, "not every device was told");
      assert.deepEqual(feed.since(from, "UpdateScore"), [1, 2, 3, 4, 5].map((jury) => ({ type: "UpdateScore", jury, score: 0, locked: true })));
      assert.deepEqual(Object.values(await akaScores()), [0, 0, 0, 0, 0]);
      await eventually(() => totalPushes().at(-1) === 0, "the zero total was not pushed");
      await eventually(async () => (await phones[3].getByTestId("status").innerText()) === "Locked", "phone 4 is not locked");
      assert.equal(await phones[3].getByTestId("display").innerText(), "0.0");
    });

    test("deleting J3 clears its score and the total and frees device 3 at 7.0", async () => {
      const from = feed.messages.length;
      await table().getByRole("button", { name: "Delete J3" }).click();
      await eventually(() => feed.since(from, "UpdateScore").length === 1, "device 3 was not told");
      assert.deepEqual(feed.since(from, "UpdateScore"), [{ type: "UpdateScore", jury: 3, score: 70, locked: false }]);
      assert.equal(await cell(3).innerText(), "-");
      await controller.getByLabel("AKA total").filter({ hasText: "-" }).waitFor();
      await eventually(() => totalPushes().at(-1) === null, "the cleared total was not pushed");
      await eventually(async () => (await info()).bracket.aka.total_score === null, "the total is still stored");
      assert.equal((await akaScores())[3], undefined);
      await eventually(async () => (await phones[2].getByTestId("display").innerText()) === "7.0", "phone 3 does not show 7.0");
      assert.equal(await phones[2].getByTestId("send").isEnabled(), true);
    });

    test("a lock toggle tells the device", async () => {
      const from = feed.messages.length;
      await table().getByRole("button", { name: "Unlock J1" }).click();
      await eventually(() => feed.since(from, "SetJuryLocked").length === 1, "no SetJuryLocked");
      assert.deepEqual(feed.since(from, "SetJuryLocked"), [{ type: "SetJuryLocked", jury: 1, locked: false }]);
      await table().getByRole("button", { name: "Lock J1" }).waitFor();
      await eventually(async () => (await phones[0].getByTestId("send").isEnabled()) === true, "phone 1 stays locked");
    });

    test("a kata choice reaches the seven devices in order", async () => {
      const from = feed.messages.length;
      await controller.getByRole("textbox", { name: "AKA kata" }).fill("Enpi");
      await controller.getByRole("option", { name: "12. Enpi" }).click();
      await eventually(() => feed.since(from, "SetKata").length === 7, "not seven SetKata");
      assert.deepEqual(feed.since(from, "SetKata"), [1, 2, 3, 4, 5, 6, 7].map((jury) => ({ type: "SetKata", jury, kata: "12. Enpi" })));
      await eventually(async () => (await phones[4].getByTestId("kata").innerText()) === "Kata: 12. Enpi", "phone 5 does not show the kata");
      await screenshot(phones[4], "phone-kata");
    });

    test("a score typed by hand is kept inside 0 to 10, warned about outside 5 to 10, and stored", async () => {
      const from = feed.messages.length;
      await table().getByRole("button", { name: "Edit J3" }).click();
      const dialog = controller.getByRole("dialog", { name: "Edit Jury 3's Score" });
      const field = dialog.getByRole("textbox", { name: "Score" });
      assert.equal(await field.inputValue(), "7.0");
      await field.fill("12");
      await field.blur();
      assert.equal(await field.inputValue(), "10");
      await field.fill("3");
      await dialog.getByText("Invalid score").waitFor();
      await screenshot(controller, "edit-dialog");
      await field.fill("7,4");
      assert.equal(await dialog.getByText("Invalid score").count(), 0);
      await field.fill("3");
      await dialog.getByRole("button", { name: "Confirm" }).click();
      await dialog.waitFor({ state: "detached" });
      assert.equal(await cell(3).innerText(), "3.0");
      await eventually(() => feed.since(from, "UpdateScore").length === 1, "device 3 was not told");
      assert.deepEqual(feed.since(from, "UpdateScore"), [{ type: "UpdateScore", jury: 3, score: 30, locked: true }]);
      assert.ok(Math.abs((await akaScores())[3] - 3) < 1e-6);
    });

    test("flags: 5 of 7 for AO leave 2 for AKA, both stored", async () => {
      await controller.getByRole("button", { name: "Flag", exact: true }).click();
      await controller.getByRole("radio", { name: "7 flags" }).waitFor();
      await controller.getByLabel("AO flags").getByRole("button", { name: "5", exact: true }).click();
      await controller.getByLabel("AO total").filter({ hasText: /^5$/ }).waitFor();
      await controller.getByLabel("AKA total").filter({ hasText: /^2$/ }).waitFor();
      await eventually(async () => {
        const { bracket } = await info();
        return bracket.ao.total_score === 5 && bracket.aka.total_score === 2;
      }, "the flag totals are not stored");
      // A total is pushed as its command starts, so it may reach the service after it is stored.
      await eventually(() => service.requestsTo("PUT", "/kata-brackets/kp-5/total-score").at(-1)?.body.total_score === 5, "AO's flag total was not pushed");
      await screenshot(controller, "flags");
      await controller.getByRole("button", { name: "Number", exact: true }).click();
    });

    test("a post without the jury key or with another is refused; one from a jury beyond the panel too", async () => {
      await unlock(5);
      const before = { cells: await cells(), stored: await akaScores(), pushes: service.requests.length };
      assert.equal((await post(2, 95)).status, 403);
      assert.equal((await post(2, 95, "0".repeat(32))).status, 403);
      // A key admits its own jury alone: another jury's, and the chief judge's zero with any but jury 1's.
      assert.equal((await post(2, 95, key[5])).status, 403);
      assert.equal((await post(1, 0, key[3])).status, 403);
      // The panel has five juries: a sixth device's score is refused where it is decided.
      const sixth = await post(6, 95, key);
      assert.equal(sixth.status, 423);
      assert.deepEqual(await sixth.json(), { reason: "this jury does not score this match" });
      // A later good post shows that the refused ones were not merely slow.
      assert.equal((await post(5, 90, key)).status, 200);
      await eventually(async () => (await cell(5).innerText()) === "9.0", "the good post did not land");
      assert.equal(await cell(2).innerText(), before.cells[1]);
      const stored = await akaScores();
      assert.equal(stored[2], before.stored[2]);
      assert.equal(stored[6], undefined);
      assert.equal(await controller.evaluate(() => window.quorvanelStores.kataMatch.getState().aka.scores[5].value), null);
      // The good post's push is started before its cell shows, but reaches the service later.
      const scorePushes = () => service.requests.slice(before.pushes).filter((r) => r.path.includes("/score/")).map((r) => r.body.jury);
      await eventually(() => scorePushes().includes(5), "the good post's score was not pushed");
      assert.deepEqual(scorePushes(), [5]);
    });

    test("going to another match and back tells the devices only the stored scores, never the first visit's", async () => {
      const stored = await akaScores();
      assert.ok(Object.keys(stored).length > 0, "the side holds no score to keep");
      const openBracket = (bracket) => program.bridge(plugin("event|emit"), { event: "open-bracket", payload: { bracket, type: "kata" } });
      const away = feed.messages.length;
      await openBracket("kp-3");
      // The other match's own panels first, so that none of them is taken for the return's.
      await eventually(() => everyJuryTold(away), "the devices were not told the other match");
      const from = feed.messages.length;
      await openBracket("kp-2");
      await eventually(() => everyJuryTold(from), "the devices were not told the match again");
      // A second answer would come right behind the first; give it the time to.
      await new Promise((resolve) => setTimeout(resolve, 1000));
      const told = feed.since(from, "InitJuryPanel");
      assert.ok(told.every((message) => message.participant.name === "Performer 4"), `another performer was sent: ${JSON.stringify(told)}`);
      for (const panelMessage of told) {
        const expected = stored[panelMessage.jury] === undefined ? 70 : Math.round(stored[panelMessage.jury] * 10);
        assert.equal(panelMessage.score, expected, `device ${panelMessage.jury} was told ${panelMessage.score}: ${JSON.stringify(told)}`);
      }
      assert.deepEqual(feed.since(from, "UpdateScore"), []);
    });

    test("the vote box and the tie breaker read the two sides' scores", async () => {
      const put = (aka, ao, mode, totals) =>
        controller.evaluate(
          ([aka, ao, mode, totals]) => {
            const { kataMatch } = window.quorvanelStores;
            const slots = (values) => Array.from({ length: 7 }, (_, i) => ({ id: null, locked: false, value: values[i] ?? null }));
            kataMatch.getState().setScoringMode(mode);
            kataMatch.getState().setValue("aka", () => ({ scores: slots(aka), totalScore: totals[0] }));
            kataMatch.getState().setValue("ao", () => ({ scores: slots(ao), totalScore: totals[1] }));
          },
          [aka, ao, mode, totals],
        );
      await put([70, 71, 75, 70, 76], [72, 73, 74, 75, 75], "vote", [null, null]);
      await controller.getByText("WINNER: AO 3 - 2").waitFor();
      await screenshot(controller, "vote");
      await put([70, 71, 75, 75, 76], [72, 73, 74, 75, 75], "vote", [null, null]);
      await eventually(async () => (await controller.getByText(/^WINNER:/).count()) === 0, "a tied jury still shows a winner");

      await put([80, 75, 74, 71, 65], [79, 76, 73, 71, 65], "number", [22, 22]);
      await controller.getByRole("heading", { name: "Tie Breaker" }).waitFor();
      const totals = (n) => controller.getByRole("table", { name: `Tie breaker ${n}` }).locator("td[data-higher]");
      assert.deepEqual(await totals(1).allInnerTexts(), ["28.50", "28.50"]);
      assert.deepEqual(await totals(2).allInnerTexts(), ["36.50", "36.40"]);
      assert.deepEqual(await totals(2).evaluateAll((tds) => tds.map((td) => td.dataset.higher)), ["true", "false"]);
      await screenshot(controller, "tie-breaker");
    });
  });
});
