// The updater flow in Debian's Chromium against the headless program and the stand-in service's
// release feed. Each scenario runs its own installation in a temporary folder (a copy of the test
// launcher as bin/quorvanel, the repository's pages and sounds in share/quorvanel), so an installed
// update replaces that installation and nothing else; the releases are made as scripts/make-release
// makes them and signed with a key the test makes and hands to the copy.
import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { chmodSync, copyFileSync, cpSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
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
const ROOT = join(dirname(fileURLToPath(import.meta.url)), "..");
const SHOTS = join(ROOT, "build", "e2e-artifacts", "updater");

/** A new version's program: answers --version as 0.1.42, and otherwise writes the arguments it was started with. */
const NEW_PROGRAM = Buffer.from(
  '#!/bin/sh\n[ "$1" = --version ] && echo "quorvanel 0.1.42" && exit 0\nprintf "%s\\n" "$@" > "$(dirname "$0")/started-with"\n' +
    `# ${"#".repeat(4000)}\n`,
);

/** An installed tree at `prefix`: the program, and the repository's pages and sounds with `mark` in the jury page. */
function installTree(prefix, program, mark) {
  mkdirSync(join(prefix, "bin"), { recursive: true });
  if (Buffer.isBuffer(program)) writeFileSync(join(prefix, "bin", "quorvanel"), program);
  else copyFileSync(program, join(prefix, "bin", "quorvanel"));
  chmodSync(join(prefix, "bin", "quorvanel"), 0o755);
  const files = join(prefix, "share", "quorvanel");
  cpSync(join(ROOT, "view"), join(files, "view"), { recursive: true });
  cpSync(join(ROOT, "audio"), join(files, "audio"), { recursive: true });
  const page = join(files, "view", "jury.html");
  writeFileSync(page, readFileSync(page, "utf8").replace("</body>", `<!-- ${mark} -->\n</body>`));
}

/**
 * A release of that tree, as scripts/make-release makes one (through the script itself when the
 * program answers its version; packed the same way by hand when it cannot).
 */
function makeRelease(program, mark, { byScript = true } = {}) {
  const work = mkdtempSync(join(tmpdir(), "quorvanel-release-"));
  try {
    installTree(join(work, "tree"), program, mark);
    let file;
    if (byScript) {
      const printed = execFileSync(join(ROOT, "scripts", "make-release"), [join(work, "tree"), join(work, "out")], { encoding: "utf8" });
      file = printed.trimEnd().split("\n").at(-1);
    } else {
      file = join(work, "release.run");
      const archive = execFileSync("tar", ["--create", "--gzip", "--directory", join(work, "tree"), "bin/quorvanel", "share/quorvanel"]);
      writeFileSync(file, Buffer.concat([readFileSync(join(ROOT, "packaging", "release-header.sh")), archive]));
    }
    return readFileSync(file);
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
}

const juryPage = (root) => readFileSync(join(root, "share", "quorvanel", "view", "jury.html"), "utf8");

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

  /**
   * An installation of the launcher in a folder of its own (its pages marked "installed"), started
   * with the test's key; its main page. `extra` are further arguments.
   */
  async function start(t, extra = []) {
    const folders = temporaryFolders();
    const prefix = join(folders.root, "installed");
    installTree(prefix, LAUNCHER, "installed");
    const bin = join(prefix, "bin");
    const executable = join(bin, "quorvanel");
    const args = ["--updater-pubkey", key.publicKey, ...extra];
    const run = () => startProgram({ serviceBase: service.base, documents: folders.documents, appData: folders.appData, launcher: executable, args });
    const programs = [await run()];
    let windows;
    // Registered before the pages open, so a start that fails still stops its program.
    t.after(async () => {
      await windows?.close();
      for (const program of programs) await program.stop();
      removeFolders(folders);
    });
    windows = await openWindows(programs[0], browser);
    /** Starts the installation again from its folder, as the desk's launcher would. */
    const again = async () => {
      programs.push(await run());
      return programs.at(-1);
    };
    return { program: programs[0], windows, page: windows.main, prefix, bin, executable, again, args: ["--headless", "--service-base", service.base, "--app-data", folders.appData, ...args] };
  }

  function offer(name, bytes, { signature = key.sign(bytes), version = "0.1.42", ...serving } = {}) {
    const artifact = service.addArtifact(name, bytes, serving);
    service.offerRelease({
      version,
      notes: "Faster draws",
      date: "2026-12-01T10:00:00Z",
      platforms: { [TARGET]: { url: service.url(`/artifacts/${name}`), signature } },
    });
    return artifact;
  }

  const dialog = (page) => page.getByRole("dialog");

  async function expectInstalled({ program, prefix, bin, executable, args }, mark) {
    // The old program has ended and the new one ran with the same arguments, beside the new pages.
    assert.equal(await program.exited(), 0, program.log());
    assert.deepEqual(readFileSync(executable), NEW_PROGRAM);
    assert.ok(statSync(executable).mode & 0o100, "the new version is executable");
    assert.deepEqual(readdirSync(bin).sort(), ["quorvanel", "started-with"]);
    assert.deepEqual(readFileSync(join(bin, "started-with"), "utf8").trimEnd().split("\n"), args);
    assert.ok(juryPage(prefix).includes(`<!-- ${mark} -->`), "the release's pages are in place");
  }

  /** A failed update: the dialog closes with the failure, and the installation is as it was, byte for byte. */
  async function expectRefused({ program, page, prefix, bin, executable }, failure, shot) {
    const before = readFileSync(executable);
    const pages = juryPage(prefix);
    await eventually(() => page.getByText(failure).isVisible(), `no "${failure}" notification`);
    await eventually(async () => (await dialog(page).count()) === 0, "the dialog stayed open");
    if (shot) await page.screenshot({ path: join(SHOTS, shot) });
    assert.ok(readFileSync(executable).equals(before), "the installed program is untouched");
    assert.equal(juryPage(prefix), pages, "the installed pages are untouched");
    assert.deepEqual(readdirSync(bin), ["quorvanel"]);
    assert.equal(program.log().includes("restarting"), false);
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

    test("an update shows 99% one byte before its end, then installs whole and restarts the program", async (t) => {
      const bytes = makeRelease(NEW_PROGRAM, "release 0.1.42");
      const artifact = offer("update-sized", bytes, { pauseAfter: bytes.length - 1 });
      const started = await start(t);
      const { page } = started;
      await eventually(() => dialog(page).getByText("An Update Is Available").isVisible(), "no update dialog");
      await artifact.paused;
      await eventually(() => dialog(page).getByText("99%", { exact: true }).isVisible(), "no 99%");
      assert.ok(await dialog(page).getByText("The application update is being downloaded. Please wait for a moment").isVisible());
      assert.equal(await dialog(page).getByRole("progressbar").getAttribute("aria-valuenow"), String(((bytes.length - 1) / bytes.length) * 100));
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
      await expectInstalled(started, "release 0.1.42");
    });

    test("an update whose size is not announced shows no percentage and no bar", async (t) => {
      const bytes = makeRelease(NEW_PROGRAM, "release 0.1.42");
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
      await expectInstalled(started, "release 0.1.42");
    });

    test("a bad signature installs nothing and closes the dialog with the failure", async (t) => {
      const bytes = makeRelease(NEW_PROGRAM, "release 0.1.42");
      const artifact = offer("update-forged", bytes, { signature: key.sign(Buffer.concat([bytes, Buffer.from("x")])), pauseAfter: 10 });
      const started = await start(t);
      await eventually(() => dialog(started.page).getByText("An Update Is Available").isVisible(), "no update dialog");
      artifact.resume();
      await expectRefused(started, /^Update failed: the signature does not verify/, "failed.png");
    });

    test("a signed release whose program does not start as the offered version is refused, and the desk starts again", async (t) => {
      const cases = [
        ["empty", Buffer.alloc(0), "Update failed: the new version does not start: Exec format error"],
        ["exits-1", Buffer.from("#!/bin/sh\nexit 1\n"), "Update failed: the new version does not start: exit 1"],
        ["another-version", Buffer.from('#!/bin/sh\necho "quorvanel 0.1.40"\n'), 'Update failed: the new version does not start as 0.1.42: it answers "quorvanel 0.1.40"'],
      ];
      for (const [name, program, failure] of cases) {
        await t.test(name, async (t) => {
          offer(`update-${name}`, makeRelease(program, `release ${name}`, { byScript: false }));
          const started = await start(t);
          await expectRefused(started, failure, `refused-${name}.png`);
          // The desk started again from its folder comes up.
          service.offerRelease(null);
          await started.program.stop();
          const again = await started.again();
          assert.equal(await again.bridge(`/__bridge/invoke/${encodeURIComponent("plugin:app|version")}`), "0.1.41");
        });
      }
    });

    /** The jury page, once the venue server listens: a program announces its main window before that. */
    const juryPage = () =>
      eventually(
        () => fetch("http://127.0.0.1:8080/jury?jury=1").then((answer) => answer.text(), () => null),
        "the venue server does not answer",
        10_000,
      );

    test("a release of the real program is installed whole: after the restart the phone's page is the release's", async (t) => {
      // The running copy asks as 0.1.40, so that this very build, offered as 0.1.41, is newer.
      const bytes = makeRelease(LAUNCHER, "release 0.1.41");
      const artifact = offer("update-real", bytes, { version: "0.1.41", pauseAfter: 10 });
      const started = await start(t, ["--updater-version", "0.1.40"]);
      await artifact.paused;
      assert.match(await juryPage(), /<!-- installed -->/);
      // The restarted program asks again: it is offered nothing more.
      service.offerRelease(null);
      artifact.resume();
      await eventually(() => (started.program.log().match(/^main window: /gm) ?? []).length === 2, "the program did not start again", 30000);
      assert.ok(started.program.log().includes("restarting"), started.program.log());
      assert.match(await juryPage(), /<!-- release 0\.1\.41 -->/);
      assert.deepEqual(readFileSync(started.executable), readFileSync(LAUNCHER));
      assert.deepEqual(readdirSync(started.bin), ["quorvanel"]);
      assert.deepEqual(readdirSync(join(started.prefix, "share", "quorvanel")).sort(), ["audio", "view"]);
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
