// The venue pages in Debian's Chromium against the real venue server: the jury keypad receives its
// panel, sends a tapped score with the jury key and refuses input while locked; the stream page
// renders the kumite match it is sent.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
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

  before(async () => {
    assert.ok(serverProgram, "VENUE_PAGE_SERVER names the venue test server");
    server = spawn(serverProgram, [viewRoot], { stdio: ["pipe", "pipe", "inherit"] });
    const firstLine = await new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error("the venue server did not start")), 20000);
      // The log shares standard output; the address is the line that starts with "port ".
      createInterface({ input: server.stdout }).on("line", (line) => {
        if (!line.startsWith("port ")) return;
        clearTimeout(timer);
        resolve(line);
      });
      server.once("exit", (code) => reject(new Error(`the venue server ended with ${code}`)));
    });
    const [, port, , jurykey] = firstLine.split(" ");
    base = `http://127.0.0.1:${port}`;
    key = jurykey;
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

  test("the jury page gets its panel and sends a tapped score with the jury key", async () => {
    const page = await browser.newPage();
    page.setDefaultTimeout(STEP);
    await page.goto(`${base}/jury?jury=1&key=${key}`);
    await page.getByTestId("participant").filter({ hasText: "Ann Lee" }).waitFor();
    assert.equal(await page.getByTestId("kata").textContent(), "Kata: Unsu");
    assert.equal(await page.getByTestId("side").getAttribute("class"), "aka");
    assert.equal(await page.getByTestId("display").textContent(), "7.0");

    await page.getByTestId("wholes-8").click();
    await page.getByTestId("tenths-5").click();
    const sent = page.waitForRequest((r) => r.url().endsWith("/jury") && r.method() === "PUT");
    await page.getByTestId("send").click();
    const request = await sent;
    assert.equal(request.headers()["x-jury-key"], key);
    assert.deepEqual(JSON.parse(request.postData()), { score: 85, jury: 1 });
    await page.getByTestId("status").filter({ hasText: "Sent 8.5" }).waitFor();
    await page.close();
  });

  test("a locked jury panel refuses input", async () => {
    const page = await browser.newPage();
    page.setDefaultTimeout(STEP);
    await page.goto(`${base}/jury?jury=2&key=${key}`);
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
}
