// The updater flow in Debian's Chromium against the headless program and the stand-in service's
// release feed. Each scenario runs its own copy of the test launcher from a temporary folder, so
// an installed update replaces that copy and nothing else; the updates are signed with a key the
// test makes and hands to the copy.
import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { chmodSync, copyFileSync, mkdirSync, readdirSync, readFileSync, statSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { minisignKeyPair, startFakeService } from "./fake-service.mjs";
import {
  eventually,
  scenarioFile,
  LAUNCHER,
  openWindows,
  removeFolders,
  startBrowser,
  startProgram,
  temporaryFolders,
} from "./harness.mjs";

const TARGET = `linux-${{ x64: "x86_64", arm64: "aarch64", ia32: "i686", arm: "armv7" }[process.arch] ?? process.arch}`;
const FEED = `/app/release/${TARGET}/0.1.41`;
const SHOTS = join(dirname(fileURLToPath(import.meta.url)), "..", "build", "e2e-artifacts", "updater");

/** A new version of exactly `size` bytes: a script that writes the arguments it was started with. */
function newVersion(size) {
  const script = '#!/bin/sh\nprintf "%s\\n" "$@" > "$(dirname "$0")/started-with"\n';
  return Buffer.from(script + "#".repeat(size - script.length - 1) + "\n");
}

function scenarios() {
  let service;
  let browser;
  const key = minisignKeyPair();

  before(async () => {
    service = await startFakeService();
    browser = await startBrowser(temporaryFolders().profile);
    mkdirSync(SHOTS, { recursive: true });
  });

  after(async () => {
    await browser?.close();
    await service?.close();
  });

  /** A copy of the launcher in a folder of its own, started with the test's key; its main page. */
  async function start(t) {
    const folders = temporaryFolders();
    const bin = join(folders.root, "bin");
    mkdirSync(bin);
    const executable = join(bin, "quorvanel");
    copyFileSync(LAUNCHER, executable);
    chmodSync(executable, 0o755);
    const args = ["--updater-pubkey", key.publicKey];
    const program = await startProgram({ serviceBase: service.base, documents: folders.documents, appData: folders.appData, launcher: executable, args });
    let windows;
    // Registered before the pages open, so a start that fails still stops its program.
    t.after(async () => {
      await windows?.close();
      await program.stop();
      removeFolders(folders);
    });
    windows = await openWindows(program, browser);
    return { program, windows, page: windows.main, bin, executable, args: ["--headless", "--service-base", service.base, "--app-data", folders.appData, ...args] };
  }

  function offer(name, bytes, { signature = key.sign(bytes), ...serving } = {}) {
    const artifact = service.addArtifact(name, bytes, serving);
    service.offerRelease({
      version: "0.1.42",
      notes: "Faster draws",
      date: "2026-12-01T10:00:00Z",
      platforms: { [TARGET]: { url: service.url(`/artifacts/${name}`), signature } },
    });
    return artifact;
  }

  const dialog = (page) => page.getByRole("dialog");

  async function expectInstalled({ program, bin, executable, args }, bytes) {
    // The old program has ended and the new one ran with the same arguments.
    assert.equal(await program.exited(), 0, program.log());
    assert.deepEqual(readFileSync(executable), bytes);
    assert.ok(statSync(executable).mode & 0o100, "the new version is executable");
    assert.deepEqual(readdirSync(bin).sort(), ["quorvanel", "started-with"]);
    assert.deepEqual(readFileSync(join(bin, "started-with"), "utf8").trimEnd().split("\n"), args);
  }

  describe("updater", () => {
    test("no update: no dialog and no request beyond the check", async (t) => {
      service.clear();
      service.offerRelease(null);
      const updaterCalls = [];
      const { page } = await start(t);
      page.on("request", (r) => r.url().includes("plugin%3Aupdater") && updaterCalls.push(r.url()));
      const checked = (n) => eventually(() => service.requestsTo("GET", FEED).length === n, `the feed was not asked ${n} time(s)`);
      await checked(1);
      // A bridge round trip made after the feed was asked, then one frame: the check's answer has
      // reached the page by then, and a dialog would be showing.
      await page.evaluate(() => fetch("/__bridge/invoke/plugin%3Aapp%7Cversion", { method: "POST", headers: { "X-Bridge-Token": sessionStorage.getItem("bridge-token") } }));
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));
      assert.equal(await dialog(page).count(), 0);
      assert.equal(service.requests.filter((r) => r.path.startsWith("/artifacts/")).length, 0);
      assert.ok(updaterCalls.every((url) => url.endsWith("check")), updaterCalls.join("\n"));
    });

    test("an update of 1000 bytes shows 99% at 999, then installs and restarts the program", async (t) => {
      const bytes = newVersion(1000);
      const artifact = offer("update-1000", bytes, { pauseAfter: 999 });
      const started = await start(t);
      const { page } = started;
      await eventually(() => dialog(page).getByText("An Update Is Available").isVisible(), "no update dialog");
      await artifact.paused;
      await eventually(() => dialog(page).getByText("99%", { exact: true }).isVisible(), "no 99%");
      assert.ok(await dialog(page).getByText("The application update is being downloaded. Please wait for a moment").isVisible());
      assert.equal(await dialog(page).getByRole("progressbar").getAttribute("aria-valuenow"), "99.9");
      await page.keyboard.press("Escape");
      await page.mouse.click(5, 5);
      assert.ok(await dialog(page).isVisible(), "the dialog cannot be dismissed");
      await page.screenshot({ path: join(SHOTS, "downloading.png") });
      artifact.resume();
      await eventually(() => dialog(page).getByText("Installing Update").isVisible(), "no Installing Update");
      assert.ok(
        await dialog(page)
          .getByText("Download finished. The update is being installed and the application will relaunch shortly")
          .isVisible(),
      );
      assert.equal(await dialog(page).getByRole("progressbar").count(), 0);
      await page.screenshot({ path: join(SHOTS, "installing.png") });
      await expectInstalled(started, bytes);
    });

    test("an update whose size is not announced shows no percentage and no bar", async (t) => {
      const bytes = newVersion(4000);
      const artifact = offer("update-unsized", bytes, { announceLength: false, pauseAfter: 2000 });
      const started = await start(t);
      const { page } = started;
      await artifact.paused;
      await eventually(() => dialog(page).getByText("An Update Is Available").isVisible(), "no update dialog");
      assert.ok(await dialog(page).getByText("Please wait for a moment").isVisible());
      assert.equal(await dialog(page).getByText("%").count(), 0);
      assert.equal(await dialog(page).getByRole("progressbar").count(), 0);
      await page.screenshot({ path: join(SHOTS, "unsized.png") });
      artifact.resume();
      await expectInstalled(started, bytes);
    });

    test("a bad signature installs nothing and closes the dialog with the failure", async (t) => {
      const bytes = newVersion(1000);
      const artifact = offer("update-forged", bytes, { signature: key.sign(newVersion(1001)), pauseAfter: 10 });
      const { program, page, bin, executable } = await start(t);
      const before = readFileSync(executable);
      await eventually(() => dialog(page).getByText("An Update Is Available").isVisible(), "no update dialog");
      artifact.resume();
      await eventually(() => page.getByText(/^Update failed: the signature does not verify/).isVisible(), "no failure notification");
      await eventually(async () => (await dialog(page).count()) === 0, "the dialog stayed open");
      await page.screenshot({ path: join(SHOTS, "failed.png") });
      assert.ok(readFileSync(executable).equals(before), "the old executable is untouched");
      assert.deepEqual(readdirSync(bin), ["quorvanel"]);
      assert.equal(program.log().includes("restarting"), false);
    });

    test("the operator window may not check for updates or restart the program", async (t) => {
      service.offerRelease(null);
      const { program, windows } = await start(t);
      await program.bridge(`/__bridge/invoke/${encodeURIComponent("plugin:webview|create_webview_window")}`, {
        options: { label: "controller", url: "/controller?type=kata&bracket=x", title: "Operator" },
      });
      const operator = await windows.window("controller");
      await eventually(() => operator.evaluate(() => sessionStorage.getItem("bridge-token")), "no token in the operator window");
      const answers = await operator.evaluate(async (keys) => {
        const token = sessionStorage.getItem("bridge-token");
        const results = [];
        for (const key of keys) {
          const response = await fetch(`/__bridge/invoke/${encodeURIComponent(key)}`, {
            method: "POST",
            headers: { "Content-Type": "application/json", "X-Bridge-Token": token },
            body: "{}",
          });
          results.push([response.status, await response.json()]);
        }
        return results;
      }, ["plugin:updater|check", "plugin:process|restart"]);
      assert.deepEqual(answers, [
        [400, "Command plugin:updater|check not allowed by ACL"],
        [400, "Command plugin:process|restart not allowed by ACL"],
      ]);
      assert.equal(await program.bridge(`/__bridge/invoke/${encodeURIComponent("plugin:updater|check")}`), null);
    });
  });
}

scenarioFile(import.meta.url, "the updater flow against the headless program", scenarios);
