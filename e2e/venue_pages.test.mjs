// The venue pages in Debian's Chromium against the real venue server: the jury keypad receives its
// panel, sends a tapped score with the jury key and refuses input while locked; the stream pages
// render the kumite match they are sent, and keep very long names inside their boxes.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { createInterface } from "node:readline";

const CHROMIUM = "/usr/bin/chromium";
const here = dirname(fileURLToPath(import.meta.url));
const serverProgram = process.env.VENUE_PAGE_SERVER;
const viewRoot = join(here, "..", "view");
const STEP = 5000; // every wait is short; a page that does not answer fails fast

if (!existsSync(CHROMIUM)) {
  test("venue pages in Chromium", { skip: `${CHROMIUM} is not installed` }, () => {});
} else {
  const { chromium } = await import("playwright-core");
  let server, browser, base, key, profile;
  // The server's answers to store changes written to its standard input.
  const answers = [];
  let answered = () => {};

  before(async () => {
    assert.ok(serverProgram, "VENUE_PAGE_SERVER names the venue test server");
    server = spawn(serverProgram, [viewRoot], { stdio: ["pipe", "pipe", "inherit"] });
    const firstLine = await new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error("the venue server did not start")), 20000);
      // The log shares standard output; the address is the line that starts with "port ".
      createInterface({ input: server.stdout }).on("line", (line) => {
        if (line === "patched" || line.startsWith("refused: ")) {
          answers.push(line);
          answered();
        }
        if (!line.startsWith("port ")) return;
        clearTimeout(timer);
        resolve(line);
      });
      server.once("exit", (code) => reject(new Error(`the venue server ended with ${code}`)));
    });
    // "port <port> keys <jury 1's> ... <jury 7's>"
    const [, port, , ...juryKeys] = firstLine.split(" ");
    base = `http://127.0.0.1:${port}`;
    key = (jury) => juryKeys[jury - 1];
    profile = mkdtempSync(join(tmpdir(), "quorvanel-chromium-"));
    // A fresh profile of its own, never the user's; the browser is Debian's, never a downloaded one.
    browser = await chromium.launchPersistentContext(profile, {
      executablePath: CHROMIUM,
      headless: true,
      args: ["--no-sandbox", "--disable-background-networking", "--disable-gpu"],
      timeout: 20000,
    });
  });

  after(async () => {
    if (browser) await browser.close();
    if (server) {
      server.stdin.end();
      await new Promise((resolve) => {
        const timer = setTimeout(() => {
          server.kill("SIGKILL");
          resolve();
        }, 5000);
        server.once("exit", () => {
          clearTimeout(timer);
          resolve();
        });
      });
    }
    if (profile) rmSync(profile, { recursive: true, force: true });
  });

  test("the jury page gets its panel, sends a tapped score with the key, its panel and its order, and says the refusal", async () => {
    const page = await browser.newPage();
    page.setDefaultTimeout(STEP);
    await page.goto(`${base}/jury?jury=1&key=${key(1)}`);
    await page.getByTestId("participant").filter({ hasText: "Ann Lee" }).waitFor();
    assert.equal(await page.getByTestId("kata").textContent(), "Kata: Unsu");
    assert.equal(await page.getByTestId("side").getAttribute("class"), "aka");
    assert.equal(await page.getByTestId("display").textContent(), "7.0");

    await page.getByTestId("wholes-8").click();
    await page.getByTestId("tenths-5").click();
    const sent = page.waitForRequest((r) => r.url().endsWith("/jury") && r.method() === "PUT");
    await page.getByTestId("send").click();
    const request = await sent;
    assert.equal(request.headers()["x-jury-key"], key(1));
    // With the panel it was given for and the page's own order of its posts.
    const body = JSON.parse(request.postData());
    assert.ok(Number.isSafeInteger(body.panel) && body.panel > 0, `panel ${body.panel}`);
    assert.match(body.device, /^[0-9a-f]{16}$/);
    assert.ok(Number.isSafeInteger(body.seq) && body.seq > 0, `seq ${body.seq}`);
    assert.deepEqual({ score: body.score, jury: body.jury }, { score: 85, jury: 1 });
    // No operator window here stores it: the desk says so, and the page says it to the juror.
    await page.getByTestId("status").filter({ hasText: "Not taken: the desk's scoring screen is closed" }).waitFor();
    // The next post of the same page comes after it in the page's order.
    await page.getByTestId("tenths-6").click();
    const next = page.waitForRequest((r) => r.url().endsWith("/jury") && r.method() === "PUT");
    await page.getByTestId("send").click();
    const later = JSON.parse((await next).postData());
    assert.equal(later.device, body.device);
    assert.ok(later.seq > body.seq, `seq ${later.seq} after ${body.seq}`);
    await page.close();
  });

  test("a locked jury panel refuses input", async () => {
    const page = await browser.newPage();
    page.setDefaultTimeout(STEP);
    await page.goto(`${base}/jury?jury=2&key=${key(2)}`);
    await page.getByTestId("status").filter({ hasText: "Locked" }).waitFor();
    assert.equal(await page.getByTestId("send").isDisabled(), true);
    assert.equal(await page.getByTestId("wholes-9").isDisabled(), true);
    assert.equal(await page.getByTestId("display").textContent(), "7.0");
    await page.close();
  });

  test("the stream page renders the kumite match it is sent", async () => {
    const page = await browser.newPage();
    page.setDefaultTimeout(STEP);
    await page.goto(`${base}/stream`);
    const aka = page.getByTestId("kumite-aka");
    await aka.filter({ hasText: "Aka Fighter" }).waitFor();
    assert.match(await aka.textContent(), /C1/);
    assert.match(await page.getByTestId("kumite-ao").textContent(), /Ao Fighter.*West.*1/);
    assert.match(await page.getByTestId("meta").textContent(), /Kumite -60.*Tatami 2/);
    assert.equal(await page.getByTestId("timer").textContent(), "03:00.0");
    await page.close();
  });

  // Patches a store as the operator window would; the stream pages follow it through the relay.
  async function patchStore(store, state) {
    const before = answers.length;
    const got = new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error("the venue server did not take the change")), STEP);
      answered = () => {
        if (answers.length === before) return;
        clearTimeout(timer);
        resolve(answers[before]);
      };
    });
    server.stdin.write(JSON.stringify({ store, state }) + "\n");
    assert.equal(await got, "patched");
  }

  function inside(inner, outer) {
    return (
      inner.x >= outer.x - 0.5 &&
      inner.y >= outer.y - 0.5 &&
      inner.x + inner.width <= outer.x + outer.width + 0.5 &&
      inner.y + inner.height <= outer.y + outer.height + 0.5
    );
  }

  function apart(a, b) {
    return a.x + a.width <= b.x + 0.5 || b.x + b.width <= a.x + 0.5 || a.y + a.height <= b.y + 0.5 || b.y + b.height <= a.y + 0.5;
  }

  test("very long names stay inside their boxes and leave the scores and the timer in view", async () => {
    const longWord = "Karateklubbenkyokushinkaiostergotland".repeat(136).slice(0, 5000);
    const words = "Budokan Karate Dojo of the Northern Lakes and Valleys ".repeat(12).trim();
    await patchStore("kumiteMatch", {
      aka: { participant: { name: longWord, contingent: longWord }, score: 3, penalty: "c1", sensu: true },
      ao: { participant: { name: words, contingent: words }, score: 12 },
    });
    await patchStore("panelMeta", { eventClass: longWord, match: "Match 4", tatami: "Tatami 2" });
    const shots = process.env.VENUE_SHOTS;
    if (shots) mkdirSync(shots, { recursive: true });
    try {
      for (const [route, layout] of [["/stream", "bug"], ["/stream?style=1", "board"]]) {
        for (const [width, height] of [[1366, 768], [1920, 1080]]) {
          const page = await browser.newPage({ viewport: { width, height } });
          page.setDefaultTimeout(STEP);
          await page.goto(`${base}${route}`);
          await page.getByTestId("name-ao").filter({ hasText: "Northern Lakes" }).waitFor();
          if (shots) await page.screenshot({ path: join(shots, `stream-${layout}-long-names-${width}x${height}.png`) });
          const where = `${layout} at ${width}x${height}`;
          const screen = { x: 0, y: 0, width, height };
          const box = async (id) => {
            const found = await page.getByTestId(id).boundingBox();
            assert.ok(found, `${id} is shown (${where})`);
            return found;
          };
          const timer = await box("timer");
          assert.ok(inside(timer, screen), `the timer is in the window (${where})`);
          assert.ok(inside(await box("meta"), screen), `the meta line is in the window (${where})`);
          const place = await page.getByTestId("meta").locator("span").last().boundingBox();
          assert.ok(place && place.width > 40, `the tatami and match stay readable (${where})`);
          for (const color of ["aka", "ao"]) {
            const side = await box(`kumite-${color}`);
            const score = await box(`score-${color}`);
            assert.ok(inside(side, screen), `the ${color} side is in the window (${where})`);
            assert.ok(inside(score, side), `the ${color} score is in its side (${where})`);
            assert.ok(score.width > 10 && score.height > 10, `the ${color} score is not squeezed (${where})`);
            assert.ok(apart(side, timer), `the ${color} side leaves the timer alone (${where})`);
            for (const id of [`name-${color}`, `club-${color}`]) {
              // A clamped text's own box is its visible lines; a longer run is hidden inside it.
              const text = await page.getByTestId(id).evaluate((node) => {
                const shown = node.closest(".fit") || node;
                const r = shown.getBoundingClientRect();
                return { x: r.x, y: r.y, width: r.width, height: r.height };
              });
              assert.ok(inside(text, side), `${id} stays in its side (${where})`);
              assert.ok(apart(text, score), `${id} leaves the score alone (${where})`);
              assert.ok(text.height > 0, `${id} is shown (${where})`);
            }
          }
          // The score's own text is whole and legible.
          assert.equal(await page.getByTestId("score-ao").textContent(), "12");
          const scoreSize = await page
            .getByTestId("score-ao")
            .evaluate((node) => parseFloat(getComputedStyle(node).fontSize));
          assert.ok(scoreSize >= 20, `the score keeps its size (${where}): ${scoreSize}px`);
          await page.close();
        }
      }
    } finally {
      await patchStore("kumiteMatch", {
        aka: { participant: { name: "Aka Fighter", contingent: "East" }, score: 3, penalty: "c1", sensu: false },
        ao: { participant: { name: "Ao Fighter", contingent: "West" }, score: 1 },
      });
      await patchStore("panelMeta", { eventClass: "Kumite -60", match: "Match 4", tatami: "Tatami 2" });
    }
  });
}
