// Names in every script through the whole chain, in Debian's Chromium against the real program: an
// event whose athletes are named in Japanese, Chinese, Korean, Arabic, Persian (with its zero-width
// non-joiner), Hebrew, Thai, Devanagari, Greek, Cyrillic, Vietnamese (precomposed and as letters with
// combining marks), with a joined emoji and 49 Latin letters, is downloaded from the stand-in service.
// - the database keeps every name exactly as the service sent it, and the class search finds a class
//   by either Unicode form of its name;
// - no letter of a name is drawn as the missing-glyph box (each one, drawn in its element's own font
//   stack, differs from an unassigned code point drawn the same way) in the bracket cards, the operator
//   window, the scoreboard, both stream overlays and the jury page;
// - a long Arabic and a long Hebrew name, cut in the operator and bracket cards, show their first
//   word, with the ellipsis at their end (their left);
// - the team overview's member lines keep their numbers at the card's outer edge, the names in their
//   own direction;
// - a Greek winner is shown in capitals without accents.
// Screenshots go to build/e2e-artefacts/names.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { balancedKumitePool } from "./pools.mjs";
import { eventually, poolOfFourLinks, scenarioFile, signInAndOpenClass, startProgramWithWindows, startServiceAndBrowser, storesFollowNative } from "./harness.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const ARTEFACTS = join(here, "..", "build", "e2e-artefacts", "names");
const MISSING_GLYPHS = readFileSync(join(here, "missing-glyphs.js"), "utf8");
const FIRST_LOAD_MS = 30_000;
const CREATED = "2025-03-01T09:00:00";
const SIZES = [
  { width: 1366, height: 768 },
  { width: 1920, height: 1080 },
];

const LONG_ARABIC = "محمد عبد الله عبد الرحمن بن عبد العزيز بن فيصل الهاشمي القرشي المكي المدني";
const LONG_HEBREW = "יוסף בן אברהם כהן-לוי מירושלים העתיקה והגליל העליון ומבית שמש הרחוקה";
const VIETNAMESE = "Nguyễn Thị Ánh";
// Entrant n of the pool of sixteen is ENTRANTS[n - 1]; entrants 2k - 1 and 2k meet in the first
// round: the long right-to-left names first, then a Japanese and an Arabic name.
const ENTRANTS = [
  [LONG_ARABIC, "الاتحاد المصري للكاراتيه"],
  [LONG_HEBREW, "ישראל"],
  ["山田 太郎", "日本空手協会"],
  ["محمد عبد الله", "مصر"],
  ["やまだ たろう", "日本"],
  ["علی‌رضا محمدی", "ایران"],
  ["王小明", "中国"],
  ["สมชาย ใจดี", "ประเทศไทย"],
  ["김민준", "대한민국"],
  ["राहुल शर्मा", "भारत"],
  ["Γιώργος Παπαδόπουλος", "Ελλάδα"],
  ["Александр Константинопольский-Преображенский", "Россия"],
  [VIETNAMESE.normalize("NFC"), "Việt Nam".normalize("NFC")],
  [VIETNAMESE.normalize("NFD"), "Việt Nam".normalize("NFD")],
  ["Kenji 👨‍👩‍👧", "Japan 🥋"],
  ["Maximilian Alexandros Papadopoulos Konstantinidis", "Deutschland"],
];
const CONTINGENT = Object.fromEntries(ENTRANTS);

// One class stored with combining marks, one precomposed: each is found by the other form.
const CLASS_NFD = "Kumite Nguyễn Cup".normalize("NFD");
const CLASS_NFC = "Kata Thị Ánh Open".normalize("NFC");
const serviceClass = (id, name, type) => ({
  id, event_id: 7, name, category: "single", sub_category: "open", botb: false, checksum: `sum-${id}`,
  referchange_mode: "", tournament_system: "single_elimination", type,
});
const CLASSES = [serviceClass(71, CLASS_NFD, "kumite"), serviceClass(72, CLASS_NFC, "kata")];
const EVENT = {
  id: 7, name: "World Names Open 2026", tournament_system: "single_elimination", game_rule: "wkf",
  created_at: "2026-03-01T10:30:00+01:00", updated_at: null, classes: CLASSES,
};
const POOL = balancedKumitePool({
  classId: 71, poolId: "wn", pool: 1, entrants: ENTRANTS.length,
  athlete: (n) => ({ id: 700 + n, name: ENTRANTS[n - 1][0], nickname: "", school: { alias: `Dojo ${n}` }, contingent: { name: ENTRANTS[n - 1][1] } }),
});
// The first match: entrants 1 and 2.
const FIRST_MATCH = POOL.brackets.find((node) => node.lft_uuid === "wn-e1").id;

const json = (status, body) => ({ status, body: JSON.stringify(body), headers: { "Content-Type": "application/json" } });
const plugin = (name) => `/__bridge/invoke/${encodeURIComponent(`plugin:${name}`)}`;

/**
 * In the page: how the name of `selector` stands in its box: its direction, whether it is cut, and
 * whether its first word is inside the box and its last word runs past the box's end (its left in a
 * right-to-left name), where the ellipsis stands.
 */
function nameLayout([selector, name]) {
  const element = document.querySelector(selector);
  if (!element) return { missing: selector };
  const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
  let node = walker.nextNode();
  while (node && !node.textContent.includes(name)) node = walker.nextNode();
  if (!node) return { missing: `"${name}" in ${selector}` };
  const at = node.textContent.indexOf(name);
  const words = name.split(" ");
  const rectOf = (start, length) => {
    const range = document.createRange();
    range.setStart(node, start);
    range.setEnd(node, start + length);
    return range.getBoundingClientRect();
  };
  const box = element.getBoundingClientRect();
  const first = rectOf(at, words[0].length);
  const last = rectOf(at + name.length - words.at(-1).length, words.at(-1).length);
  return {
    direction: getComputedStyle(element).direction,
    cut: element.scrollWidth > element.clientWidth + 1,
    firstWordInside: first.left >= box.left - 1 && first.right <= box.right + 1,
    lastWordPastTheStart: last.left < box.left - 1,
  };
}

const RIGHT_TO_LEFT_CUT = { direction: "rtl", cut: true, firstWordInside: true, lastWordPastTheStart: true };

function scenarios() {
  let stage;
  let program;
  let windows;
  let main;
  const invoke = (command, args) => program.bridge(`/__bridge/invoke/${encodeURIComponent(command)}`, args);

  const noBoxes = async (page, where, selector, minimum) => {
    const { checked, found } = await page.evaluate(`(${MISSING_GLYPHS})(${JSON.stringify(selector)})`);
    assert.deepEqual(found, [], `${where}: letters drawn as the missing-glyph box`);
    assert.ok(checked.length >= minimum, `${where}: only ${checked.length} letters were checked (${checked})`);
    return checked;
  };
  const screenshots = async (page, name, sizes = SIZES) => {
    for (const size of sizes) {
      await page.setViewportSize(size);
      await page.evaluate(() => document.fonts.ready.then(() => new Promise(requestAnimationFrame)));
      await page.waitForTimeout(200);
      await page.screenshot({ path: join(ARTEFACTS, `${name}-${size.width}x${size.height}.png`) });
    }
  };

  before(async () => {
    mkdirSync(ARTEFACTS, { recursive: true });
    stage = await startServiceAndBrowser();
    const { service } = stage;
    service.answer("GET /events", () => json(200, [EVENT]));
    service.answer("GET /events/:event", () => json(200, EVENT));
    service.answer("GET /event-classes/:class", ({ params }) => {
      const found = CLASSES.find((cls) => String(cls.id) === params.class);
      return found ? json(200, { ...found, drawn_at: "2026-03-02T10:00:00.000000Z", drawn: true }) : json(404, { message: "Not Found" });
    });
    service.answer("GET /event-classes/:class/tournaments", ({ params }) => json(200, params.class === "71" ? [POOL] : []));
    service.answer("GET /event-classes/:class/groups", () => json(200, []));
    service.answer("GET /events/:event/matches-result", () => json(200, { medals: [] }));
    ({ program, windows } = await startProgramWithWindows(stage, FIRST_LOAD_MS));
    main = windows.main;
    await main.setViewportSize(SIZES[0]);
    await storesFollowNative(main, program);
  });

  after(async () => {
    await windows?.close();
    if (program) assert.equal(await program.stop(), 0, "the program stops cleanly");
    await stage?.close();
  });

  test("the class search finds each form of a name by the other; the database keeps the names as sent", async () => {
    await signInAndOpenClass(main, EVENT.name, CLASS_NFD);
    const stored = await invoke("get_event_classes", { eventId: EVENT.id });
    assert.deepEqual(stored.map((cls) => cls.name), [CLASS_NFD, CLASS_NFC], "the class names as the service sent them");
    const nodes = (await invoke("get_event_class_full_data", { eventClassId: 71 })).brackets;
    const sent = POOL.brackets.filter((node) => node.athlete).map((node) => [node.id, node.athlete.name, node.athlete.contingent.name]);
    assert.deepEqual(
      sent.map(([id]) => nodes.find((node) => node.id === id)).map((node) => [node.id, node.athlete_name, node.athlete_contingent]),
      sent,
      "the athletes' names as the service sent them",
    );
    await main.getByRole("link", { name: "Back to select classes" }).click();
    const search = main.getByPlaceholder("Search class");
    const shown = async () => (await main.getByRole("button").allInnerTexts()).filter((text) => CLASSES.some((cls) => cls.name === text));
    for (const [typed, found] of [
      ["nguyễn".normalize("NFC"), CLASS_NFD],
      ["ÁNH".normalize("NFD"), CLASS_NFC],
      ["Thị Ánh".normalize("NFD"), CLASS_NFC],
      ["NGUYỄN CUP".normalize("NFC"), CLASS_NFD],
    ]) {
      await search.fill(typed);
      await eventually(async () => JSON.stringify(await shown()) === JSON.stringify([found]), `searching ${typed.normalize("NFC")} (${typed === typed.normalize("NFC") ? "NFC" : "NFD"}) shows ${JSON.stringify(await shown())}, not the class ${found.normalize("NFC")}`);
    }
    await search.fill("");
  });

  test("the bracket cards draw every name, and a long right-to-left name shows its first word", async () => {
    await main.getByPlaceholder("Search class").fill("");
    await main.getByRole("button", { name: CLASS_NFD }).click();
    await main.getByText("Choose Pool").waitFor({ timeout: 20_000 });
    await main.getByRole("tab").first().click();
    await main.locator(`[data-node="wn-e1"]`).waitFor();
    await noBoxes(main, "bracket cards", ".bracket-node-line", 120);
    for (const [leaf, name] of [["wn-e1", LONG_ARABIC], ["wn-e2", LONG_HEBREW]]) {
      assert.deepEqual(await main.evaluate(nameLayout, [`[data-node="${leaf}"] .bracket-node-name`, name]), RIGHT_TO_LEFT_CUT, `the bracket card of ${name}`);
    }
    await screenshots(main, "bracket-cards");
  });

  test("the operator window draws every name, and the long right-to-left names show their first word", async () => {
    await program.bridge(plugin("webview|create_webview_window"), {
      options: { label: "controller", url: `/controller?type=kumite&bracket=${FIRST_MATCH}`, title: "Operator", maximized: true },
    });
    const page = await windows.window("controller");
    await page.setViewportSize(SIZES[0]);
    const card = (side) => `[aria-label="${side} card"] [title]`;
    await page.locator(card("aka")).first().waitFor({ timeout: 15_000 });
    for (const [side, name] of [["aka", LONG_ARABIC], ["ao", LONG_HEBREW]]) {
      await eventually(async () => (await page.locator(card(side)).first().getAttribute("title")) === name, `the ${side} card shows ${name}`);
      assert.deepEqual(await page.evaluate(nameLayout, [card(side), name]), RIGHT_TO_LEFT_CUT, `the ${side} card of ${name}`);
    }
    await screenshots(page, "operator-long-right-to-left");
    // Every other first-round match, with its pop-over's contingent.
    const matches = POOL.brackets.filter((node) => node.lft_uuid && POOL.brackets.find((leaf) => leaf.id === node.lft_uuid).athlete && POOL.brackets.find((leaf) => leaf.id === node.rgt_uuid).athlete);
    const seen = new Set();
    for (const match of matches) {
      const [aka, ao] = [match.lft_uuid, match.rgt_uuid].map((id) => POOL.brackets.find((leaf) => leaf.id === id).athlete.name);
      await program.bridge(plugin("event|emit"), { event: "open-bracket", payload: { bracket: match.id, type: "kumite" } });
      await eventually(async () => (await page.locator(card("aka")).first().getAttribute("title")) === aka && (await page.locator(card("ao")).first().getAttribute("title")) === ao, `the match of ${aka} and ${ao} opens`, 15_000);
      await page.getByRole("button", { name: "aka athlete" }).click();
      await page.locator(".mantine-Popover-dropdown").getByText(CONTINGENT[aka], { exact: true }).waitFor();
      for (const letter of await noBoxes(page, `operator window, ${aka} and ${ao}`, `${card("aka")}, ${card("ao")}, .mantine-Popover-dropdown p`, 3)) seen.add(letter);
      if (aka === "山田 太郎") await screenshots(page, "operator-japanese");
      await page.keyboard.press("Escape");
    }
    const expected = new Set([...ENTRANTS.map(([name]) => name).join("")].filter((letter) => !/[\s\p{M}\p{Cf}]/u.test(letter)));
    assert.deepEqual([...expected].filter((letter) => !seen.has(letter)), [], "every letter of the names was shown in the operator window");
  });

  test("the scoreboard and both stream overlays draw every name, and a Greek winner is in capitals without accents", async () => {
    await main.evaluate(() => window.quorvanelStores.showPanel.getState().toggle(true));
    await program.bridge(plugin("webview|create_webview_window"), { options: { label: "panel", url: "/panel", title: "Scoreboard" } });
    const panel = await eventually(() => windows.pages.get("panel"), "no scoreboard window was announced and loaded", 20_000);
    await panel.bringToFront();
    await panel.getByTestId("panel-match").waitFor();
    const overlays = [];
    for (const route of ["/stream", "/stream?style=1"]) {
      const page = await stage.browser.newPage({ viewport: SIZES[0] });
      await page.goto(`http://127.0.0.1:8080${route}`);
      overlays.push([route, page]);
    }
    const side = (name, extra = {}) => ({ score: 0, scores: [], participant: { id: 1, name, contingent: CONTINGENT[name], school: "Dojo" }, allowVr: true, vr: false, sensu: false, knockout: false, status: null, penalty: null, ...extra });
    const write = (aka, ao) =>
      main.evaluate(
        ([aka, ao]) => {
          const s = window.quorvanelStores;
          s.kumiteMatch.getState().setValueAll(() => ({ aka, ao }));
          s.panelWindow.getState().setType("kumite");
        },
        [aka, ao],
      );
    const showing = ([aka, ao]) => {
      const text = (testId) => document.querySelector(`[data-testid="${testId}"]`)?.textContent;
      return text("name-aka") === aka && text("name-ao") === ao;
    };
    try {
      for (let i = 2; i < ENTRANTS.length; i += 2) {
        const [aka, ao] = [ENTRANTS[i][0], ENTRANTS[i + 1][0]];
        await write(side(aka), side(ao));
        await panel.waitForFunction(showing, [aka, ao]);
        await noBoxes(panel, `scoreboard, ${aka} and ${ao}`, '[data-box="text"]', 3);
        if (aka === "山田 太郎") await screenshots(panel, "scoreboard-japanese-arabic");
        for (const [route, page] of overlays) {
          await page.waitForFunction(showing, [aka, ao]);
          await noBoxes(page, `${route}, ${aka} and ${ao}`, ".fit", 3);
          if (aka === "山田 太郎") await screenshots(page, `overlay-${route === "/stream" ? "bug" : "board"}-japanese-arabic`);
        }
      }
      await write(side("Γιώργος Παπαδόπουλος", { status: "winner" }), side("Kenji 👨‍👩‍👧", { status: "loser" }));
      const winner = panel.getByLabel("Winner");
      await winner.waitFor();
      assert.equal(await winner.locator("div").first().innerText(), "ΓΙΩΡΓΟΣ ΠΑΠΑΔΟΠΟΥΛΟΣ");
      await write(side(LONG_ARABIC), side(LONG_HEBREW));
      await screenshots(panel, "scoreboard-long-right-to-left");
      for (const [route, page] of overlays) {
        await page.getByTestId("name-aka").filter({ hasText: LONG_ARABIC }).waitFor();
        await screenshots(page, `overlay-${route === "/stream" ? "bug" : "board"}-long-right-to-left`);
      }
    } finally {
      for (const [, page] of overlays) await page.close();
    }
  });

  test("the team overview's member lines keep their numbers at the card's outer edge, whatever the script", async () => {
    const event_class = {
      id: 91, event_id: 90, name: "Team Kumite", type_: "kumite", category: "team", sub_category: "senior", botb: false, checksum: "c91",
      drawn_at: CREATED, referchange_mode: "multiple", downloaded_at: CREATED, tournament_system: "referchange",
    };
    await invoke("save_event", { event: { id: 90, name: "Kata Event", tournament_system: "referchange", game_rule: "2023", created_at: CREATED, updated_at: null }, eventClasses: [event_class] });
    const members = [["محمد عبد الله", "مدرسة القاهرة"], ["山田 太郎", "日本空手協会"], ["יוסף כהן", "Dojo Haifa"]];
    const teams = [1, 2, 3, 4].map((id) => ({
      id, contingent_id: id + 100, name: `Team ${id}`, contingent_name: id === 1 ? "مصر" : "ישראל", event_class_id: 91,
      members: members.map(([name, school], k) => ({ id: id * 10 + k, athlete_id: 1000 * id + k, athlete_name: name, athlete_nickname: "", athlete_school: school, performs: false, team_id: id })),
    }));
    const pool = {
      id: "wg", event_class_id: 91, pool: 0, finalized: false, checksum: "ck",
      brackets: [1, 2, 3, 4, 5, 6, 7].map((i) => ({
        ...poolOfFourLinks("wg", i), team_id: i >= 4 ? teams[i - 4].id : null, kumite_tournament_id: "wg", status: null, score: null,
        created_at: CREATED, updated_at: CREATED, vr_status: false, team: null, matches: [],
      })),
    };
    await invoke("save_event_class_brackets", { data: { event_class, data: { type: "KumiteGroup", data: [pool] }, teams, medals: [] }, overwrite: true });
    const operator = await windows.window("controller");
    await operator.setViewportSize(SIZES[0]);
    await program.bridge(plugin("event|emit"), { event: "open-bracket", payload: { bracket: "wg-2", type: "kumite_group" } });
    await operator.getByLabel("aka team").getByText("山田 太郎").waitFor({ timeout: 15_000 });
    const lines = await operator.evaluate(() =>
      ["aka", "ao"].map((side) => {
        const card = document.querySelector(`[aria-label="${side} team"]`);
        const numbers = [...card.querySelectorAll("p")].filter((p) => /^(\.\d+|\d+\.)$/.test(p.textContent));
        return {
          onRight: card.getBoundingClientRect().left > innerWidth / 2,
          lines: numbers.map((number) => {
            const name = number.nextElementSibling ?? number.previousElementSibling;
            const [n, m] = [number.getBoundingClientRect(), name.getBoundingClientRect()];
            return { number: number.textContent, direction: getComputedStyle(name).direction, outer: card.getBoundingClientRect().left > innerWidth / 2 ? n.left >= m.right - 1 : n.right <= m.left + 1 };
          }),
        };
      }),
    );
    for (const { onRight, lines: found } of lines) {
      assert.deepEqual(
        found,
        [
          { number: onRight ? ".1" : "1.", direction: "rtl", outer: true },
          { number: onRight ? ".2" : "2.", direction: "ltr", outer: true },
          { number: onRight ? ".3" : "3.", direction: "rtl", outer: true },
        ],
        `the member lines of the ${onRight ? "right" : "left"} card`,
      );
    }
    await screenshots(operator, "team-overview");
  });

  test("the kata card and the jury page draw every script, and a cut right-to-left name shows its first word", async () => {
    const event_class = {
      id: 90, event_id: 90, name: "Kata Open", type_: "kata", category: "single", sub_category: "senior", botb: false, checksum: "c90",
      drawn_at: CREATED, referchange_mode: "multiple", downloaded_at: CREATED, tournament_system: "referchange",
    };
    await invoke("save_event", { event: { id: 90, name: "Kata Event", tournament_system: "referchange", game_rule: "2023", created_at: CREATED, updated_at: null }, eventClasses: [event_class] });
    const performer = {
      // The school stands first on the phone: a right-to-left one sets the line's direction.
      4: ["山田 太郎", "王小明 김민준 สมชาย ใจดี राहुल शर्मा 👨‍👩‍👧 やまだ", "محمد عبد الله · علی‌رضا · יוסף כהן"],
      5: [LONG_HEBREW, "ישראל", "Dojo"],
    };
    const pool = {
      id: "wk", event_class_id: 90, pool: 0, finalized: false, checksum: "ck",
      brackets: [1, 2, 3, 4, 5, 6, 7].map((i) => ({
        ...poolOfFourLinks("wk", i), kata_tournament_id: "wk", kata: i === 4 ? "12. Enpi" : null, status: null, total_score: null, type_: "athlete",
        athlete_id: i >= 4 ? 900 + i : null, athlete_name: performer[i]?.[0] ?? (i >= 4 ? `Performer ${i}` : null), athlete_nickname: null,
        athlete_contingent: performer[i]?.[1] ?? (i >= 4 ? "North" : null), athlete_school: performer[i]?.[2] ?? (i >= 4 ? "Dojo" : null),
        contingent_team_id: null, scoring_mode: "number", scores: [], team: null,
      })),
    };
    await invoke("save_event_class_brackets", { data: { event_class, data: { type: "Kata", data: [pool] }, teams: null, medals: [] }, overwrite: true });
    const operator = await windows.window("controller");
    await program.bridge(plugin("event|emit"), { event: "open-bracket", payload: { bracket: "wk-2", type: "kata" } });
    const card = '[aria-label="AO participant"] [title]';
    await eventually(async () => (await operator.locator(card).first().getAttribute("title").catch(() => null)) === LONG_HEBREW, "the kata match opens", 15_000);
    assert.deepEqual(await operator.evaluate(nameLayout, [card, LONG_HEBREW]), RIGHT_TO_LEFT_CUT, "the ao kata card");
    await screenshots(operator, "operator-kata");

    const key = await invoke("get_jury_key", { jury: 1 });
    const phone = await stage.browser.newPage({ viewport: { width: 390, height: 844 } });
    try {
      await phone.goto(`http://127.0.0.1:8080/jury?jury=1&key=${key}`);
      await phone.getByTestId("participant").filter({ hasText: "山田 太郎" }).waitFor();
      await noBoxes(phone, "jury page", "#who, #where, #members", 40);
      assert.equal(await phone.locator("#where").evaluate((element) => getComputedStyle(element).direction), "rtl", "the school of a right-to-left name reads right to left");
      await screenshots(phone, "jury", [{ width: 390, height: 844 }]);
    } finally {
      await phone.close();
    }
  });
}

scenarioFile(import.meta.url, "names in every script through the whole chain", scenarios);
