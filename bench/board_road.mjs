// The board road in Chromium against the real program and the stand-in service: the operator's
// "Ippon" presses on a kumite match until the operator's own score and the scoreboard's show them
// (with each step of the way timed by bench/board_road_page.js), then matches opened from the class
// screen into the open operator window, with the operator page's heap, DOM nodes and listeners after
// a forced collection after each one. Median, 90th percentile and worst; the machine's load at the
// start and the end.
//   node bench/board_road.mjs [presses] [matches]   (enters a private network namespace)
// BOARD_PROFILE=file.cpuprofile also writes the operator page's CPU profile over the opened matches.
// QUORVANEL_E2E_LAUNCHER names the launcher; the default is the release build's.
import { spawnSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
process.env.QUORVANEL_E2E_LAUNCHER ??= join(here, "..", "build", "release", "tests", "quorvanel_e2e_launcher");
const { USER, PASSWORD } = await import("../e2e/fake-service.mjs");
const { startProgramWithWindows, startServiceAndBrowser, storesFollowNative } = await import("../e2e/harness.mjs");
const { line, loadAverage, openLines, stepLines } = await import("./board_road_figures.mjs");

const PRESSES = Number(process.argv[2] ?? 25);
const MATCHES = Number(process.argv[3] ?? 20);

if (process.env.IN_PRIVATE_NETWORK !== "1") {
  const run = spawnSync("unshare", ["-rn", "sh", "-c", 'ip link set lo up && exec "$0" "$@"', process.execPath, fileURLToPath(import.meta.url), ...process.argv.slice(2)], {
    env: { ...process.env, IN_PRIVATE_NETWORK: "1" },
    stdio: "inherit",
  });
  process.exit(run.status ?? 1);
}

// One event with one class of one pool: matches pa-m2 (501 against 502) and pa-m3 (503 against 504).
const CLASS = { id: 21, event_id: 8, name: "Kumite Cadet -52kg", category: "single", sub_category: "regular", botb: false, checksum: "sum-21", referchange_mode: "", tournament_system: "single_elimination", type: "kumite" };
const EVENT = { id: 8, name: "Kumite Road Cup", tournament_system: "single_elimination", game_rule: "wkf", created_at: "2026-02-01T09:00:00+00:00", updated_at: null, classes: [CLASS] };
const athlete = (id) => ({ id, name: `Athlete ${id}`, nickname: "", school: { alias: `Dojo ${id}` }, contingent: { name: `Contingent ${id}` } });
const node = (id, match_num, parent_id, lft_uuid, rgt_uuid, athleteId = null) => ({
  id, kumite_tournament_id: "pa", match_num, status: null, c1: null, c2: null, score: athleteId === null ? null : 0, parent_id, lft_uuid, rgt_uuid,
  athlete: athleteId === null ? null : athlete(athleteId),
});
const POOLS = [{
  id: "pa", checksum: "c-pa", event_class_id: CLASS.id, pool: 0, finalized: false,
  brackets: [node("pa-m1", 1, null, "pa-m2", "pa-m3"), node("pa-m2", 2, "pa-m1", "pa-e1", "pa-e2"), node("pa-m3", 3, "pa-m1", "pa-e3", "pa-e4"),
    node("pa-e1", 0, "pa-m2", null, null, 501), node("pa-e2", 0, "pa-m2", null, null, 502), node("pa-e3", 0, "pa-m3", null, null, 503), node("pa-e4", 0, "pa-m3", null, null, 504)],
}];
const json = (body) => ({ status: 200, body: JSON.stringify(body), headers: { "Content-Type": "application/json" } });

/**
 * In the page: resolves with the time the element first holds the text (checked on each DOM change)
 * as `dom`, and the time its style and layout were done as `laidOut`.
 */
const armWatch = (page, selector, text, contains = false) =>
  page.evaluate(({ selector, text, contains }) => {
    window.__watched = new Promise((resolve) => {
      const holds = () => {
        const shown = document.querySelector(selector)?.textContent?.trim();
        return shown !== undefined && (contains ? shown.includes(text) : shown === text);
      };
      const observer = new MutationObserver(() => {
        if (!holds()) return;
        observer.disconnect();
        const dom = performance.timeOrigin + performance.now();
        // Its style and layout, forced here: a page behind another one gets its frames late, so the
        // next frame's time says more about the throttling than about the page's work.
        document.body.getBoundingClientRect();
        resolve({ dom, laidOut: performance.timeOrigin + performance.now() });
      });
      observer.observe(document.body, { subtree: true, childList: true, characterData: true });
    });
  }, { selector, text, contains });
const watched = (page) => page.evaluate(() => window.__watched);
const clickIn = (page, pick) => page.evaluate(pick);

const loadAtStart = await loadAverage();
const stage = await startServiceAndBrowser();
const { service, browser } = stage;
service.answer("GET /events", () => json([EVENT]));
service.answer("GET /events/:event", () => json(EVENT));
service.answer("GET /event-classes/:class", () => json({ ...CLASS, drawn_at: "2026-02-01T09:00:00.000000Z", drawn: true }));
service.answer("GET /events/:event/matches-result", () => json({ medals: [] }));
service.answer("GET /event-classes/:class/tournaments", () => json(POOLS));
await browser.addInitScript(readFileSync(join(here, "board_road_page.js"), "utf8").replace("__STYLE__", JSON.stringify(process.env.BOARD_STYLE ?? "")));
const { program, windows } = await startProgramWithWindows(stage, 30_000);
try {
  const main = windows.main;
  await main.setViewportSize({ width: 1600, height: 1000 });
  await main.getByLabel("Email").fill(USER.email);
  await main.getByLabel("Password", { exact: true }).fill(PASSWORD);
  await main.getByRole("button", { name: "Login" }).click();
  await main.getByRole("button", { name: EVENT.name }).click();
  await main.getByRole("button", { name: CLASS.name }).click();
  await main.getByText("Choose Pool").waitFor({ timeout: 20_000 });
  await main.getByRole("tab", { name: "Pool 1" }).click();
  await main.locator('[data-node="pa-m2"]').click();
  const operator = await windows.window("controller");
  await operator.setViewportSize({ width: 1600, height: 1000 });
  await operator.getByLabel("aka card").getByText("Athlete 501").waitFor({ timeout: 20_000 });
  await storesFollowNative(operator, program);
  await operator.getByRole("button", { name: "Open Panel" }).click();
  const panel = await windows.window("panel");
  await panel.setViewportSize({ width: 1920, height: 1080 });
  await operator.getByRole("button", { name: "Show Panel" }).click();
  await panel.getByTestId("name-aka").filter({ hasText: "Athlete 501" }).waitFor({ timeout: 10_000 });

  // ---- points ----
  const OWN = '[aria-label="aka card"] [aria-label="aka score"]';
  const presses = [];
  const own = [];
  for (let i = 0; i < PRESSES + 2; i += 1) {
    const want = Number(await operator.locator(OWN).innerText()) + 3;
    await armWatch(operator, OWN, String(want));
    const pressed = await clickIn(operator, () => {
      const button = [...document.querySelectorAll('[aria-label="aka card"] button')].find((b) => b.textContent.trim() === "Ippon");
      const at = performance.timeOrigin + performance.now();
      button.click();
      return at;
    });
    const shown = (await watched(operator)).dom;
    await panel.waitForFunction((n) => window.__boardRoad.some((r) => r.kind === "board" && r.n === n), want, { timeout: 10_000 });
    if (i >= 2) {
      presses.push({ n: want, pressed });
      own.push(shown - pressed);
    }
    await new Promise((resolve) => setTimeout(resolve, 150));
  }
  const records = [...(await operator.evaluate(() => window.__boardRoad)), ...(await panel.evaluate(() => window.__boardRoad))];
  console.log(`Chromium, ${presses.length} "Ippon" presses on the operator window`);
  console.log(`  ${line("press -> the operator's own score in the DOM", own)}`);
  for (const text of stepLines(presses, records)) console.log(`  ${text}`);

  // ---- matches opened into the open operator window ----
  const cdp = await operator.context().newCDPSession(operator);
  await cdp.send("Performance.enable");
  const measure = async () => {
    await cdp.send("HeapProfiler.collectGarbage");
    await cdp.send("HeapProfiler.collectGarbage");
    const metrics = Object.fromEntries((await cdp.send("Performance.getMetrics")).metrics.map((m) => [m.name, m.value]));
    return { heap: metrics.JSHeapUsedSize / 1048576, nodes: metrics.Nodes, listeners: metrics.JSEventListeners };
  };
  const after = [await measure()];
  // BOARD_PROFILE=file.cpuprofile records the operator page's CPU profile over the opened matches.
  const profile = process.env.BOARD_PROFILE;
  if (profile) {
    await cdp.send("Profiler.enable");
    await cdp.send("Profiler.setSamplingInterval", { interval: 200 });
    await cdp.send("Profiler.start");
  }
  const opens = [];
  const sides = [["pa-m3", "Athlete 503"], ["pa-m2", "Athlete 501"]];
  for (let i = 0; i < MATCHES + 2; i += 1) {
    const [id, name] = sides[i % 2];
    await armWatch(operator, '[aria-label="aka card"]', name, true);
    const clicked = await clickIn(main, `(() => { const at = performance.timeOrigin + performance.now(); document.querySelector('[data-node="${id}"]').click(); return at; })()`);
    const { dom: shown, laidOut } = await watched(operator);
    if (i >= 2) opens.push({ bracket: id, clicked, shown, laidOut });
    await new Promise((resolve) => setTimeout(resolve, 200));
    after.push(await measure());
  }
  if (profile) (await import("node:fs")).writeFileSync(profile, JSON.stringify((await cdp.send("Profiler.stop")).profile));
  console.log(`Chromium, ${opens.length} matches opened from the class screen`);
  const operatorRecords = await operator.evaluate(() => window.__boardRoad);
  for (const text of openLines(opens, operatorRecords)) console.log(`  ${text}`);
  const reads = operatorRecords.filter((r) => r.kind === "read" && r.sent >= opens[0].clicked).length;
  console.log(`  bracket reads per opened match: ${(reads / opens.length).toFixed(2)}`);
  const bare = [];
  for (let i = 0; i < 20; i += 1) {
    const started = performance.now();
    await program.bridge("/__bridge/invoke/get_kumite_bracket_information", { bracketId: sides[i % 2][0] });
    bare.push(performance.now() - started);
  }
  console.log(`  ${line("the bare bracket read, from this driver", bare)}`);
  const list = (pick) => after.map(pick).join(" ");
  console.log(`  operator heap after a collection, MiB: ${list((m) => m.heap.toFixed(2))}`);
  console.log(`  operator DOM nodes: ${list((m) => m.nodes)}`);
  console.log(`  operator listeners: ${list((m) => m.listeners)}`);
  console.log(`load average at start: ${loadAtStart}; at end: ${await loadAverage()}`);
  await windows.close();
} finally {
  await program.stop();
  await stage.close();
}
