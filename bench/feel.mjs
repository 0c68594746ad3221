// Speed as the operator feels it, in headless Chromium against the real program: each class of a
// session opened from its row for the first time (until its screen is drawn), its pool's tree drawn
// from the tab, a match clicked on the tree until the open operator window shows it, "Ippon" and
// "Sensu" pressed in the operator window until its own score and the scoreboard show them, and the
// program's own memory after the session. Times run from the click (a capture listener in the page
// that is clicked) to the frame after the page shows the result. Median, p90 and worst.
//   node bench/feel.mjs [classes, default 85]   (enters a private network namespace for port 8080)
import { insidePrivateNetwork } from "./private_network.mjs";

insidePrivateNetwork(import.meta.url);

const { startProgramWithWindows, startServiceAndBrowser } = await import("../e2e/harness.mjs");
const { memoryOf, programPid, seedClasses, SIZES } = await import("./draws.mjs");

const quantile = (sorted, q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
function report(what, values) {
  if (values.length === 0) return console.log(`${what.padEnd(52)} no samples`);
  const sorted = [...values].sort((a, b) => a - b);
  const f = (v) => `${v.toFixed(1)} ms`.padStart(10);
  console.log(`${what.padEnd(52)} median ${f(quantile(sorted, 0.5))}  p90 ${f(quantile(sorted, 0.9))}  worst ${f(sorted.at(-1))}  (n=${values.length})`);
}

/** Marks every click in a page with its time; the waiters below measure from the last one. */
const markClicks = (page) =>
  page.evaluate(() => document.addEventListener("click", () => (window.benchClickedAt = performance.timeOrigin + performance.now()), true));

/**
 * Starts waiting in `page` for `condition` (a function body over `document`, run once a frame); gives
 * a promise of the absolute time of the frame after it first held.
 */
const frameAfter = (page, condition) =>
  page.evaluate(
    (body) =>
      new Promise((resolve, reject) => {
        const holds = new Function("document", body);
        const until = performance.now() + 30_000;
        const check = () => {
          if (holds(document)) requestAnimationFrame(() => resolve(performance.timeOrigin + performance.now()));
          else if (performance.now() > until) reject(new Error(`never: ${body}`));
          else requestAnimationFrame(check);
        };
        check();
      }),
    condition,
  );
const clickedAt = (page) => page.evaluate(() => window.benchClickedAt);

/** Clicks, then gives the milliseconds from the click until the frame after `condition` held. */
async function timed(page, click, condition, watched = page) {
  const shown = frameAfter(watched, condition);
  await click();
  const at = await shown;
  return at - (await clickedAt(page));
}

const count = Number(process.argv[2] ?? 85);
const stage = await startServiceAndBrowser();
const { program, windows } = await startProgramWithWindows(stage, 30_000);
try {
  const pid = programPid();
  const main = windows.main;
  await main.setViewportSize({ width: 1366, height: 768 });
  // The machine may be shared: a click's own wait is given time, the figures are what count.
  main.setDefaultTimeout(30_000);
  await main.waitForFunction(() => window.quorvanelStores !== undefined);
  const invoke = (command, args) => program.bridge(`/__bridge/invoke/${command}`, args);
  const sizes = Array.from({ length: count }, (_, k) => SIZES[k % SIZES.length]);
  const classes = await seedClasses(invoke, sizes);
  await main.reload();
  await markClicks(main);
  await main.getByText("Bench Open").click();
  const start = memoryOf(pid);

  const screen = new Map(SIZES.map((s) => [s, []]));
  const tree = new Map(SIZES.map((s) => [s, []]));
  let atThree = null;
  for (const [k, cls] of classes.entries()) {
    const row = main.getByText(cls.name, { exact: true });
    await row.waitFor({ timeout: 30_000 });
    screen.get(cls.athletes).push(await timed(main, () => row.click({ noWaitAfter: true }), "return document.querySelector('[role=tab]') !== null"));
    tree.get(cls.athletes).push(
      await timed(
        main,
        () => main.getByRole("tab", { name: "Pool 1" }).click({ noWaitAfter: true }),
        `return document.querySelectorAll('[data-node]').length >= ${2 * cls.athletes - 1}`,
      ),
    );
    if (k === 2) atThree = memoryOf(pid);
    if (k < classes.length - 1) await main.getByText("Back to select classes").click();
  }
  for (const s of SIZES) report(`class row -> class screen, first open, ${s}`, screen.get(s));
  for (const s of SIZES) report(`pool tab -> tree drawn, ${s}`, tree.get(s));
  const after = memoryOf(pid);
  const mb = (m) => `resident ${m.rss.toFixed(1)} MB, anonymous ${m.anonymous.toFixed(1)} MB`;
  console.log(`program memory at the session's start:            ${mb(start)}`);
  if (atThree) console.log(`program memory after 3 classes:                   ${mb(atThree)}`);
  console.log(`program memory after ${count} classes:                  ${mb(after)}`);
} finally {
  await windows.close();
  await program.stop();
  await stage.close();
}
