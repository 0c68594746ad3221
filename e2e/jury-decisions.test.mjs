// What the desk decides of a jury phone's score, and what the phone says of it, at the moments
// when a juror's tap and the operator's click cross: scores sent across the operator's switch to
// the next match, a score after the operator activates the other side, two phones of one jury,
// no operator window, and a restart of the desk on the same data folder. The phones are the real jury page in Chromium at 390x844, each on an
// address of its own; the desk is the headless program with its real operator window.
import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { eventually, scenarioFile, startProgramWithWindows, startServiceAndBrowser } from "./harness.mjs";
import { endJuryScenario, followJuryFeed, juryKeys, seedKataMatch } from "./kata-jury-match.mjs";

const ARTEFACTS = join(dirname(fileURLToPath(import.meta.url)), "..", "build", "e2e-artefacts", "jury-decisions");
const FIRST_LOAD_MS = 30_000;
const VIEWPORT = { width: 390, height: 844 };
const plugin = (name) => `/__bridge/invoke/${encodeURIComponent(`plugin:${name}`)}`;
// Match 1 (kp-2: AKA kp-4, AO kp-5) and match 2 (kp-3: AKA kp-6, AO kp-7).
const FIRST = { match: "kp-2", aka: "kp-4", ao: "kp-5" };
const NEXT = { match: "kp-3", aka: "kp-6", ao: "kp-7" };
const SWITCHES = 3;
// Each phone taps at its own moment after the operator's click: seven phones, 0 to 300 ms.
const TAP_STEP_MS = 50;

scenarioFile(
  import.meta.url,
  "jury scores decided at the desk",
  () => {
    let stage;
    let program;
    let windows;
    let controller;
    let feed;
    let key;
    const phones = [];

    const info = (bracketId) => program.bridge("/__bridge/invoke/get_kata_bracket_information", { bracketId });
    const stored = async (match) => {
      const { bracket } = await info(match.match);
      return {
        aka: Object.fromEntries(bracket.aka.scores.map((s) => [s.jury, s.tech])),
        ao: Object.fromEntries(bracket.ao.scores.map((s) => [s.jury, s.tech])),
      };
    };
    const status = (phone) => phone.getByTestId("status").innerText();
    const openBracket = (bracket) => program.bridge(plugin("event|emit"), { event: "open-bracket", payload: { bracket, type: "kata" } });
    const newestPanels = (from) => new Map(feed.since(from, "InitJuryPanel").map((p) => [p.jury, p]));
    const shot = async (page, name) => {
      mkdirSync(ARTEFACTS, { recursive: true });
      await page.screenshot({ path: join(ARTEFACTS, `${name}.png`) });
    };

    /** The operator opens the controller window on `match`, as after a close or a restart. */
    async function openController(match) {
      await program.bridge(plugin("webview|create_webview_window"), {
        options: { label: "controller", url: `/controller?type=kata&bracket=${match.match}`, title: "Operator", maximized: true },
      });
      controller = await windows.window("controller");
      await controller.getByRole("table", { name: "AKA jury scores" }).waitFor({ timeout: FIRST_LOAD_MS });
    }

    /** The operator opens `match`; every phone shows its AKA side, ready. */
    async function load(match, performer) {
      const from = feed.messages.length;
      await openBracket(match.match);
      await eventually(() => [1, 2, 3, 4, 5, 6, 7].every((jury) => newestPanels(from).has(jury)), `the phones were not told ${match.match}`, FIRST_LOAD_MS);
      for (const phone of phones.slice(0, 7))
        await eventually(async () => (await phone.getByTestId("participant").innerText()) === performer, `a phone does not show ${performer}`, 10_000);
    }

    before(async () => {
      stage = await startServiceAndBrowser();
      ({ program, windows } = await startProgramWithWindows(stage, FIRST_LOAD_MS));
      await windows.main.waitForFunction(() => window.quorvanelStores !== undefined);
      await seedKataMatch(program);
      key = await juryKeys(program);
      feed = await followJuryFeed();
      await openController(FIRST);
      // Seven phones, and an eighth for jury 2 (a second scan, a replacement juror).
      for (const [index, jury] of [1, 2, 3, 4, 5, 6, 7, 2].entries()) {
        const phone = await stage.browser.newPage();
        await phone.setViewportSize(VIEWPORT);
        phone.setDefaultTimeout(5000);
        phone.on("pageerror", (error) => console.log(`phone ${index + 1}: ${error.message}`));
        await phone.goto(`http://127.0.0.${index + 1}:8080/jury?jury=${jury}&key=${key[jury]}`);
        phones.push(phone);
      }
      await load(FIRST, "Performer 4");
    });

    after(() => endJuryScenario({ feed, phones, windows, program, stage }));

    describe("the operator's switch to the next match", () => {
      test("a score sent across its first 300 ms is never stored for the next performer, and never 'Sent' unless stored", async () => {
        const counts = { stored: 0, refused: 0, storedForAnother: 0, sentNotStored: 0, noAnswer: 0 };
        const said = {};
        for (let round = 0; round < SWITCHES; round += 1) {
          // Each phone types a score of its own, not yet sent.
          const scoreOf = (jury) => 60 + jury + round * 10;
          for (const [index, phone] of phones.slice(0, 7).entries()) {
            const score = scoreOf(index + 1);
            await phone.getByTestId(`wholes-${Math.floor(score / 10)}`).click();
            await phone.getByTestId(`tenths-${score % 10}`).click();
          }
          // The operator clicks; each phone taps at its own moment after the click.
          const clickAt = Date.now() + 300;
          await Promise.all(
            phones.slice(0, 7).map((phone, index) =>
              phone.evaluate(
                ([at, text]) => {
                  window.sentAt = at;
                  setTimeout(() => document.getElementById("send").click(), Math.max(0, at - Date.now()));
                  window.finalText = null;
                  const watch = new MutationObserver(() => {
                    const shown = document.getElementById("status").textContent;
                    if (shown.startsWith("Sent") || shown.startsWith("Not")) window.finalText = shown;
                  });
                  watch.observe(document.getElementById("status"), { childList: true, characterData: true, subtree: true });
                  return text;
                },
                [clickAt + index * TAP_STEP_MS, ""],
              ),
            ),
          );
          await new Promise((resolve) => setTimeout(resolve, Math.max(0, clickAt - Date.now())));
          await openBracket(NEXT.match);
          // Every phone has its answer within the page's 5 s.
          const texts = [];
          for (const phone of phones.slice(0, 7)) {
            await eventually(() => phone.evaluate(() => window.finalText !== null), "a phone said nothing of its score", 7000).catch(() => null);
            texts.push(await phone.evaluate(() => window.finalText));
          }
          await eventually(async () => (await controller.evaluate(() => window.quorvanelStores.kataMatch.getState().aka.bracketId)) === NEXT.aka, "the next match is not loaded");
          // Every phone shows the next performer with the next match's own starting score, free to
          // score: a word on the first match's score that reached it after the new panel changes nothing.
          for (const [index, phone] of phones.slice(0, 7).entries()) {
            await eventually(async () => (await phone.getByTestId("participant").innerText()) === "Performer 6", `phone ${index + 1} does not show Performer 6`, 10_000);
            const shows = { display: await phone.getByTestId("display").innerText(), status: await status(phone) };
            shows.free = !(await phone.getByTestId("wholes-8").isDisabled());
            assert.deepEqual(shows, { display: "7.0", status: shows.status === "Locked" ? "not Locked" : shows.status, free: true }, `phone ${index + 1} after the switch`);
          }
          const first = await stored(FIRST);
          const next = await stored(NEXT);
          for (let jury = 1; jury <= 7; jury += 1) {
            const text = texts[jury - 1];
            said[text ?? "nothing"] = (said[text ?? "nothing"] ?? 0) + 1;
            const here = first.aka[jury];
            const elsewhere = next.aka[jury] ?? next.ao[jury] ?? first.ao[jury];
            if (elsewhere !== undefined) counts.storedForAnother += 1;
            if (here !== undefined) counts.stored += 1;
            if (text === null) counts.noAnswer += 1;
            else if (text.startsWith("Not taken")) counts.refused += 1;
            if (text?.startsWith("Sent")) {
              if (here === undefined || Math.abs(here * 10 - scoreOf(jury)) > 1e-3) counts.sentNotStored += 1;
            } else if (here !== undefined && text !== null && text.startsWith("Not taken")) {
              // Refused yet stored would be a lie the other way.
              counts.sentNotStored += 1;
            }
          }
          // Back to the first match, its device scores cleared, for the next round.
          for (let jury = 1; jury <= 7; jury += 1)
            if (first.aka[jury] !== undefined) await program.bridge("/__bridge/invoke/delete_score", { bracketId: FIRST.aka, jury });
          await load(FIRST, "Performer 4");
        }
        console.log(`figure: ${SWITCHES * 7} scores sent 0 to ${6 * TAP_STEP_MS} ms after the operator's switch: ${JSON.stringify(counts)}; the phones said ${JSON.stringify(said)}`);
        assert.equal(counts.storedForAnother, 0, "a score was stored for another performer");
        assert.equal(counts.sentNotStored, 0, "a phone was told 'Sent' for a score not stored, or refused one that was");
        assert.equal(counts.noAnswer, 0, "a phone was told nothing within its limit");
      });
    });

    describe("a jury's phones", () => {
      test("a score after the operator activates AO is stored for AO, not for AKA", async () => {
        // The operator activates AO: the phones show AO's performer; a score goes to AO's slot.
        const card = controller.locator("div").filter({ has: controller.getByRole("table", { name: "AO jury scores" }) }).filter({ has: controller.getByRole("button", { name: "Activate" }) }).last();
        await card.getByRole("button", { name: "Activate" }).click();
        const phone = phones[2];
        await eventually(async () => (await phone.getByTestId("participant").innerText()) === "Performer 5", "phone 3 does not show AO");
        await phone.getByTestId("wholes-7").click();
        await phone.getByTestId("tenths-5").click();
        await phone.getByTestId("send").click();
        await eventually(async () => (await status(phone)) === "Sent 7.5", "phone 3 does not say Sent 7.5");
        assert.ok(Math.abs((await stored(FIRST)).ao[3] - 7.5) < 1e-6, "AO's J3 is not stored");
        assert.equal((await stored(FIRST)).aka[3], undefined);
        await controller.getByRole("table", { name: "AO jury scores" }).locator('td[data-jury="3"]').filter({ hasText: "7.5" }).waitFor();
        await shot(phone, "sent-locked");
      });

      test("two phones on one jury both show the stored score", async () => {
        const [first, second] = [phones[1], phones[7]];
        await eventually(async () => (await second.getByTestId("participant").innerText()) === "Performer 5", "the second phone of jury 2 does not show AO");
        // The second phone has a score typed, not sent, when the first sends.
        await second.getByTestId("wholes-9").click();
        await first.getByTestId("wholes-8").click();
        await first.getByTestId("tenths-0").click();
        await first.getByTestId("send").click();
        await eventually(async () => (await status(first)) === "Sent 8.0", "the first phone does not say Sent 8.0");
        await eventually(async () => (await second.getByTestId("display").innerText()) === "8.0", "the second phone does not show the stored 8.0");
        assert.equal(await status(second), "Locked");
        assert.equal(await second.getByTestId("send").isDisabled(), true);
        assert.ok(Math.abs((await stored(FIRST)).ao[2] - 8.0) < 1e-6);
        await shot(second, "other-phone-locked");
      });

      test("a score typed and not sent when the operator activates the other side is not sent for it", async () => {
        const phone = phones[4];
        await phone.getByTestId("wholes-9").click();
        await phone.getByTestId("tenths-3").click();
        assert.equal(await status(phone), "Not sent yet");
        const card = controller.locator("div").filter({ has: controller.getByRole("table", { name: "AKA jury scores" }) }).filter({ has: controller.getByRole("button", { name: "Activate" }) }).last();
        await card.getByRole("button", { name: "Activate" }).click();
        await eventually(async () => (await phone.getByTestId("participant").innerText()) === "Performer 4", "phone 5 does not show AKA");
        const shows = async () => ({ display: await phone.getByTestId("display").innerText(), status: await status(phone), send: !(await phone.getByTestId("send").isDisabled()) });
        assert.deepEqual(await shows(), { display: "7.0", status: "Not sent: the panel changed", send: false });
        await shot(phone, "typed-score-replaced");
        // A score chosen for the new panel is sent as ever.
        await phone.getByTestId("wholes-8").click();
        assert.deepEqual(await shows(), { display: "8.0", status: "Not sent yet", send: true });
        await phone.getByTestId("send").click();
        await eventually(async () => (await status(phone)) === "Sent 8.0", "phone 5 does not say Sent 8.0");
        assert.deepEqual([(await stored(FIRST)).aka[5], (await stored(FIRST)).ao[5]], [8.0, undefined]);
        await program.bridge("/__bridge/invoke/delete_score", { bracketId: FIRST.aka, jury: 5 });
      });

      test("with the operator window closed a score is refused, and the phone says why", async () => {
        const phone = phones[3];
        await program.bridge(plugin("window|close"), { label: "controller" });
        await eventually(async () => !(await program.bridge(plugin("window|get_all_windows"))).includes("controller"), "the window stays");
        // The relays tell the server within a few tens of milliseconds.
        await new Promise((resolve) => setTimeout(resolve, 300));
        await phone.getByTestId("wholes-6").click();
        await phone.getByTestId("send").click();
        await eventually(async () => (await status(phone)).startsWith("Not taken"), `phone 4 says ${await status(phone)}`);
        assert.equal(await status(phone), "Not taken: the desk's scoring screen is closed");
        await shot(phone, "not-taken-no-window");
        assert.equal((await stored(FIRST)).ao[4], undefined);
      });
    });

    describe("a restart of the desk", () => {
      test("keeps the phones: the same page, not opened anew, scores again once the operator reopens the match", async () => {
        // A phone of jury 5 of its own, whose feed's messages the test reads as the page gets them.
        const phone = await stage.browser.newPage();
        phones.push(phone);
        await phone.setViewportSize(VIEWPORT);
        phone.setDefaultTimeout(5000);
        const got = [];
        phone.on("websocket", (socket) => socket.on("framereceived", ({ payload }) => got.push(String(payload))));
        const sideOf = (panel) => (panel.color === "ao" ? FIRST.ao : FIRST.aka);
        // The operator opens the match; answers the panel jury 5 is told.
        const reopen = async () => {
          const from = feed.messages.length;
          await openController(FIRST);
          const panel = await eventually(() => newestPanels(from).get(5), "jury 5 was not told its panel", FIRST_LOAD_MS);
          return panel;
        };
        // Fails with what the phone says instead.
        const until = async (check, what, ms) => {
          const done = await eventually(check, "", ms).catch(() => false);
          if (!done) assert.fail(`phone 5 ${what}: it says "${await status(phone)}"`);
        };
        const pageHas = (panel) =>
          until(() => got.some((text) => text.includes('"InitJuryPanel"') && JSON.parse(text).panel === panel.panel), "did not get its panel", 15_000);
        const send = async (wholes, tenths) => {
          await until(async () => !(await phone.getByTestId("send").isDisabled()), "cannot send", 10_000);
          await phone.getByTestId(`wholes-${wholes}`).click();
          await phone.getByTestId(`tenths-${tenths}`).click();
          await phone.getByTestId("send").click();
          await until(async () => (await status(phone)) === `Sent ${wholes}.${tenths}`, `does not say "Sent ${wholes}.${tenths}"`, 7000);
        };
        // What the desk holds of jury 5 on match 1, side by side.
        const held = async () => {
          const { bracket } = await info(FIRST.match);
          return [
            [FIRST.aka, bracket.aka],
            [FIRST.ao, bracket.ao],
          ].flatMap(([side, { scores }]) => scores.filter((s) => s.jury === 5).map((s) => [side, s.tech]));
        };

        const first = await reopen();
        await phone.goto(`http://127.0.0.9:8080/jury?jury=5&key=${key[5]}`);
        await pageHas(first);
        await send(7, 2);
        assert.deepEqual(await held(), [[sideOf(first), 7.2]], "the desk does not hold jury 5's 7.2");

        // The desk program stops and starts again on the same folders; the phone's page stays open.
        feed.stop();
        await windows.close();
        assert.equal(await program.stop(), 0, "the program stops cleanly");
        program = undefined;
        ({ program, windows } = await startProgramWithWindows(stage, FIRST_LOAD_MS));
        await windows.main.waitForFunction(() => window.quorvanelStores !== undefined);
        feed = await followJuryFeed();
        // The operator frees the slot the 7.2 locked and reopens the match.
        await program.bridge("/__bridge/invoke/delete_score", { bracketId: sideOf(first), jury: 5 });
        const again = await reopen();
        await pageHas(again);
        await send(8, 4);
        assert.deepEqual(await held(), [[sideOf(again), 8.4]], "the desk does not hold jury 5's 8.4 after the restart");
        assert.deepEqual(await juryKeys(program), key, "the jury keys are not the ones the phones hold");
        await shot(phone, "sent-after-restart");
      });
    });
  },
  { figures: /^figure: / },
);
