// The screens a venue meets first, in Debian's Chromium against the headless program and the stand-in
// service, at 1366x768 and 1920x1080, with names of 43 characters and more: the sign-in form (its
// warning beside the version, not over it), the event list, the event's class list, the Network
// Panel with an enlarged jury code, and the jury phone page (also at a phone's 390x844). No text reaches outside its box or the window, nothing
// is wider than the window, and the panel behind an enlarged code is blurred by the panel itself,
// which WebKitGTK paints as Chromium does. Screenshots go to build/e2e-artefacts/venue-screens.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { PASSWORD, USER } from "./fake-service.mjs";
import { eventually, poolOfFourLinks, scenarioFile, startProgramWithWindows, startServiceAndBrowser } from "./harness.mjs";
import { textOutsideItsBox } from "./layout-checks.mjs";

const ARTEFACTS = join(dirname(fileURLToPath(import.meta.url)), "..", "build", "e2e-artefacts", "venue-screens");
const CREATED = "2025-03-01T09:00:00";
const SIZES = [
  { width: 1366, height: 768 },
  { width: 1920, height: 1080 },
];
const LONG_EVENT = "Northern Greece Open Karate Championship 2026"; // 45 characters
const LONG_CLASS = "Individual Kata Male Senior Open Black Belt Division"; // 52 characters
const LONG_NAME = "Alexandros Papadopoulos-Konstantinidis Junior"; // 45 characters
const LONG_SCHOOL = "Shotokan Karate-Do Academy of Northern Greece";

const serviceClass = (id, name, type) => ({
  id, event_id: 5, name, category: "single", sub_category: "open", botb: false, checksum: `sum-${id}`,
  referchange_mode: "", tournament_system: "single_elimination", type,
});
const EVENT = {
  id: 5, name: LONG_EVENT, tournament_system: "single_elimination", game_rule: "wkf",
  created_at: "2026-03-01T10:30:00+01:00", updated_at: null,
  classes: [serviceClass(51, LONG_CLASS, "kata"), serviceClass(52, "Kumite Female Cadet -54kg", "kumite")],
};
const VERSION = /^\d+\.\d+\.\d+$/;
const json = (status, body) => ({ status, body: JSON.stringify(body), headers: { "Content-Type": "application/json" } });

/** A stored kata class with a pool of four, its first match between the long name and another. */
async function seedKata(program) {
  const invoke = (command, args) => program.bridge(`/__bridge/invoke/${command}`, args);
  const event_class = {
    id: 60, event_id: 60, name: LONG_CLASS, type_: "kata", category: "single", sub_category: "senior", botb: false, checksum: "c60",
    drawn_at: CREATED, referchange_mode: "multiple", downloaded_at: CREATED, tournament_system: "referchange",
  };
  await invoke("save_event", {
    event: { id: 60, name: LONG_EVENT, tournament_system: "referchange", game_rule: "2023", created_at: CREATED, updated_at: null },
    eventClasses: [event_class],
  });
  const pool = {
    id: "vk", event_class_id: 60, pool: 0, finalized: false, checksum: "ck",
    brackets: [1, 2, 3, 4, 5, 6, 7].map((i) => ({
      ...poolOfFourLinks("vk", i), kata_tournament_id: "vk", kata: i === 4 ? "12. Enpi" : null, status: null, total_score: null, type_: "athlete",
      athlete_id: i >= 4 ? 600 + i : null, athlete_name: i === 4 ? LONG_NAME : i >= 4 ? `Performer ${i}` : null, athlete_nickname: null,
      athlete_school: i >= 4 ? LONG_SCHOOL : null, athlete_contingent: i >= 4 ? "Federation of Karate Clubs of Northern Greece" : null,
      contingent_team_id: null, scoring_mode: "number", scores: [], team: null,
    })),
  };
  await invoke("save_event_class_brackets", { data: { event_class, data: { type: "Kata", data: [pool] }, teams: null, medals: [] }, overwrite: true });
}

const plugin = (name) => `/__bridge/invoke/${encodeURIComponent(`plugin:${name}`)}`;

scenarioFile(import.meta.url, "the venue's first screens at 1366x768 and 1920x1080", () => {
  let stage;
  let program;
  let windows;
  let main;

  before(async () => {
    mkdirSync(ARTEFACTS, { recursive: true });
    stage = await startServiceAndBrowser();
    stage.service.answer("GET /events", () => json(200, [EVENT]));
    stage.service.answer("GET /events/:event", () => json(200, EVENT));
    ({ program, windows } = await startProgramWithWindows(stage, 20_000));
    main = windows.main;
    await main.waitForFunction(() => window.quorvanelStores !== undefined);
  });

  after(async () => {
    await windows?.close();
    if (program) assert.equal(await program.stop(), 0, "the program stops cleanly");
    await stage?.close();
  });

  /** At each size (the page's own sizes when given): a screenshot, then the layout's faults. */
  const check = async (page, name, sizes = SIZES) => {
    for (const size of sizes) {
      await page.setViewportSize(size);
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
      await page.screenshot({ path: join(ARTEFACTS, `${name}-${size.width}x${size.height}.png`) });
      const where = `${name} at ${size.width}x${size.height}`;
      assert.deepEqual(await page.evaluate(textOutsideItsBox), [], `${where}: text reaching outside its box`);
      const wide = await page.evaluate(() => document.scrollingElement.scrollWidth - innerWidth);
      assert.ok(wide <= 0.5, `${where}: the page is ${wide} px wider than the window`);
    }
  };

  test("the sign-in form, the event list and the event's classes", async () => {
    await main.getByLabel("Email").waitFor();
    await main.getByText(VERSION).waitFor();
    await check(main, "sign-in");
    // The warning's round button and the version both live in the bottom right corner.
    const [warning, version] = await Promise.all([main.getByRole("button", { name: "Sign-in warning" }).boundingBox(), main.getByText(VERSION).boundingBox()]);
    const apart = warning.x >= version.x + version.width || version.x >= warning.x + warning.width || warning.y >= version.y + version.height || version.y >= warning.y + warning.height;
    assert.ok(apart, `the sign-in warning ${JSON.stringify(warning)} covers the version ${JSON.stringify(version)}`);
    await main.getByLabel("Email").fill(USER.email);
    await main.getByLabel("Password", { exact: true }).fill(PASSWORD);
    await main.getByRole("button", { name: "Login" }).click();
    await main.getByRole("button", { name: LONG_EVENT }).waitFor();
    await check(main, "event-list");
    await main.getByRole("button", { name: LONG_EVENT }).click();
    await main.getByRole("button", { name: LONG_CLASS }).waitFor();
    await check(main, "event-classes");
  });

  test("the Network Panel, and the panel blurred behind an enlarged jury code", async () => {
    await main.evaluate(() => window.quorvanelStores.panelConfig.getState().setValue({ ip: "127.0.0.1" }));
    await main.getByRole("button", { name: "Network Panel" }).click();
    await main.getByLabel("Jury 1 QR code", { exact: true }).waitFor();
    await check(main, "network-panel");
    await main.getByLabel("Jury 1 QR code", { exact: true }).click();
    await main.getByLabel("Jury 1 QR code, enlarged").waitFor();
    // The dialog fades in: the pictures are taken once it stands.
    await eventually(() => main.evaluate(() => document.getAnimations().length === 0), "the enlarged code's dialog has faded in");
    const filters = await main.evaluate(() => {
      const enlarged = document.querySelector('[aria-label="Jury 1 QR code, enlarged"]');
      const panel = [...document.querySelectorAll(".mantine-Modal-content")].find((content) => content.textContent.includes("Tatami Name"));
      const chain = [];
      for (let element = enlarged; element; element = element.parentElement) chain.push(getComputedStyle(element).filter);
      return { panel: getComputedStyle(panel).filter, enlarged: chain.filter((filter) => filter !== "none") };
    });
    assert.equal(filters.panel, "blur(2px)", "the panel behind the enlarged code is blurred");
    assert.deepEqual(filters.enlarged, [], "the enlarged code itself is sharp");
    for (const size of SIZES) {
      await main.setViewportSize(size);
      await main.screenshot({ path: join(ARTEFACTS, `network-panel-enlarged-code-${size.width}x${size.height}.png`) });
    }
    await main.getByRole("dialog", { name: "Jury 1" }).locator(".mantine-Modal-close").click();
    await eventually(async () => !(await main.getByLabel("Jury 1 QR code, enlarged").isVisible()), "the enlarged code closes");
    const panel = main.getByRole("dialog", { name: "Network Panel" });
    assert.equal(await panel.evaluate((dialog) => getComputedStyle(dialog).filter), "none", "the panel is sharp again");
    await panel.locator(".mantine-Modal-close").click();
  });

  test("the jury phone page with a long name, at a phone's size and on screens", async () => {
    await seedKata(program);
    await program.bridge(plugin("webview|create_webview_window"), {
      options: { label: "controller", url: "/controller?type=kata&bracket=vk-2", title: "Operator", maximized: true },
    });
    const operator = await windows.window("controller");
    await operator.getByRole("heading", { level: 3 }).filter({ hasText: "Match 1" }).waitFor();
    const key = await program.bridge("/__bridge/invoke/get_jury_key", { jury: 1 });
    const phone = await stage.browser.newPage();
    try {
      await phone.goto(`http://127.0.0.1:8080/jury?jury=1&key=${key}`);
      await phone.getByText(LONG_NAME.slice(0, 12)).first().waitFor();
      await check(phone, "jury-page", [{ width: 390, height: 844 }, ...SIZES]);
    } finally {
      await phone.close();
    }
  });
});
