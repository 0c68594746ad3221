// The class screen's trees in Debian's Chromium against the real program and the stand-in service:
// for pools of 8, 32, 128 and 256 entrants, the time from a click until the frame after the one that
// shows the result (so the paint is counted), read in the page itself:
//   - class row -> class screen, first open (the class is downloaded from the service: one run),
//   - class row -> class screen again (the class is local: the bridge read and the render),
//   - pool tab -> tree drawn, with the pool's data already in the query cache (the render alone;
//     the background re-read that follows changes nothing on the screen).
// Median, 90th percentile and worst over RUNS runs, and the machine's load at start and end.
//   node bench/tree_render.mjs          (enters a private network namespace for port 8080)
// QUORVANEL_E2E_LAUNCHER names the launcher; the default is the dev build's. RUNS overrides 20.
import { spawnSync } from "node:child_process";
import { loadavg } from "node:os";
import { fileURLToPath } from "node:url";
import { openWindows, removeFolders, startBrowser, startProgram, temporaryFolders } from "../e2e/harness.mjs";
import { PASSWORD, startFakeService, USER } from "../e2e/fake-service.mjs";
import { balancedKumitePool } from "../e2e/pools.mjs";

const RUNS = Number(process.env.RUNS ?? 20);
const SIZES = [8, 32, 128, 256];

if (process.env.IN_PRIVATE_NETWORK !== "1") {
  const run = spawnSync("unshare", ["-rn", "sh", "-c", 'ip link set lo up && exec "$0" "$1"', process.execPath, fileURLToPath(import.meta.url)], {
    env: { ...process.env, IN_PRIVATE_NETWORK: "1" },
    stdio: "inherit",
  });
  process.exit(run.status ?? 1);
}

const quantile = (sorted, q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
const summary = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return `median ${quantile(sorted, 0.5).toFixed(1)} ms, p90 ${quantile(sorted, 0.9).toFixed(1)} ms, worst ${sorted.at(-1).toFixed(1)} ms`;
};
const load = () => loadavg().map((value) => value.toFixed(2)).join(" ");

// ---- one event with a kumite class per size, each with one pool of that many entrants ----

const EVENT_ID = 9;
const classOf = (entrants) => ({
  id: 100 + entrants,
  event_id: EVENT_ID,
  name: `Kumite Bench ${entrants}`,
  category: "single",
  sub_category: "open",
  botb: false,
  checksum: `sum-${entrants}`,
  referchange_mode: "",
  tournament_system: "single_elimination",
  type: "kumite",
});
const CLASSES = new Map(SIZES.map((entrants) => [String(100 + entrants), classOf(entrants)]));
const EVENT = {
  id: EVENT_ID,
  name: "Tree Bench Cup",
  tournament_system: "single_elimination",
  game_rule: "wkf",
  created_at: "2026-03-01T10:30:00+01:00",
  updated_at: null,
  classes: [...CLASSES.values()],
};

const athlete = (classId) => (n) => {
  const id = classId * 1000 + n;
  return { id, name: `Athlete ${id}`, nickname: `A${id}`, school: { alias: `Dojo ${id % 40}` }, contingent: { name: `Contingent ${id % 7}` } };
};

const json = (status, body) => ({ status, body: JSON.stringify(body), headers: { "Content-Type": "application/json" } });

// ---- timing in the page ----

/**
 * Clicks the element that `clickSelector` and `clickText` find, then waits until `readySelector`
 * matches at least `readyCount` elements at a frame's start; answers the time from the click to the
 * next frame's start, after that frame has been painted.
 */
const timedClick = (page, clickSelector, clickText, readySelector, readyCount = 1) =>
  page.evaluate(
    ({ clickSelector, clickText, readySelector, readyCount }) =>
      new Promise((resolve, reject) => {
        const target = [...document.querySelectorAll(clickSelector)].find((element) => element.textContent.trim() === clickText);
        if (!target) return reject(new Error(`nothing to click: ${clickSelector} "${clickText}"`));
        const started = performance.now();
        const give = setTimeout(() => reject(new Error(`never ready: ${readySelector}`)), 30_000);
        target.click();
        const check = () => {
          if (document.querySelectorAll(readySelector).length >= readyCount) {
            requestAnimationFrame(() => {
              clearTimeout(give);
              resolve(performance.now() - started);
            });
          } else requestAnimationFrame(check);
        };
        requestAnimationFrame(check);
      }),
    { clickSelector, clickText, readySelector, readyCount },
  );

const service = await startFakeService();
service.answer("GET /events", () => json(200, [EVENT]));
service.answer("GET /events/:event", () => json(200, EVENT));
service.answer("GET /event-classes/:class", ({ params }) => {
  const found = CLASSES.get(params.class);
  return found ? json(200, { ...found, drawn_at: "2026-01-06T10:00:00.000000Z", drawn: true }) : json(404, { message: "Not Found" });
});
service.answer("GET /events/:event/matches-result", () => json(200, { medals: [] }));
service.answer("GET /event-classes/:class/tournaments", ({ params }) => {
  const found = CLASSES.get(params.class);
  return json(200, found ? [balancedKumitePool({ classId: found.id, poolId: `bench-${found.id}`, entrants: found.id - 100, athlete: athlete(found.id) })] : []);
});

const folders = temporaryFolders();
const browser = await startBrowser(folders.profile);
const program = await startProgram({ serviceBase: service.base, documents: folders.documents, appData: folders.appData });
const loadAtStart = load();
try {
  const windows = await openWindows(program, browser, 30_000);
  const main = windows.main;
  await main.setViewportSize({ width: 1920, height: 1080 });
  await main.getByLabel("Email").fill(USER.email, { timeout: 30_000 });
  await main.getByLabel("Password", { exact: true }).fill(PASSWORD);
  await main.getByRole("button", { name: "Login" }).click();
  await main.getByRole("button", { name: EVENT.name }).click({ timeout: 30_000 });
  await main.getByRole("button", { name: "Refresh List" }).waitFor({ timeout: 30_000 });
  // The class screen's code is loaded once, before anything is timed.
  await main.getByRole("button", { name: classOf(SIZES[0]).name }).waitFor({ timeout: 30_000 });

  const rows = [];
  for (const entrants of SIZES) {
    const cls = classOf(entrants);
    const nodes = 2 * entrants - 1;
    const back = async () => {
      await main.getByRole("link", { name: "Back to select classes" }).click();
      await main.getByRole("button", { name: cls.name }).waitFor();
    };
    const rowSelector = '[role="button"], button';
    const firstOpen = await timedClick(main, rowSelector, cls.name, '[role="tab"]');
    await main.getByText("Choose Pool").waitFor({ timeout: 30_000 });
    const reopen = [];
    for (let run = 0; run < RUNS; run += 1) {
      await back();
      reopen.push(await timedClick(main, rowSelector, cls.name, '[role="tab"]'));
    }
    // The first choice of the tab reads the pool; every later one finds it in the cache.
    const firstTab = await timedClick(main, '[role="tab"]', "Pool 1", "[data-bracket] [data-node]", nodes);
    const tab = [];
    for (let run = 0; run < RUNS; run += 1) {
      await main.getByRole("tab", { name: "Medals" }).click();
      await main.locator("[data-bracket]").waitFor({ state: "detached" });
      // Let the medal list's read settle, so it does not land inside the next timing.
      await main.waitForTimeout(100);
      tab.push(await timedClick(main, '[role="tab"]', "Pool 1", "[data-bracket] [data-node]", nodes));
      await main.waitForTimeout(100);
    }
    rows.push(
      `${entrants} entrants (${nodes} nodes): class first open ${firstOpen.toFixed(1)} ms; class again ${summary(reopen)}; ` +
        `pool tab first ${firstTab.toFixed(1)} ms; pool tab cached ${summary(tab)}`,
    );
    await back();
  }
  console.log(`load average at start: ${loadAtStart}`);
  for (const row of rows) console.log(row);
  console.log(`load average at end: ${load()}`);
  await windows.close();
} finally {
  await program.stop();
  await browser.close();
  await service.close();
  removeFolders(folders);
}
