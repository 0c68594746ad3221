// The headless program under a browser: starts the test launcher with temporary Documents and app
// data folders and the stand-in service's base address, opens the main window's address as a page
// of Debian's Chromium, opens every window the program announces as a further page, and stops
// everything it started.
import { spawn, spawnSync } from "node:child_process";
import { existsSync, lstatSync, mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { createInterface } from "node:readline";
import { test } from "node:test";
import assert from "node:assert/strict";
import { PASSWORD, USER, startFakeService } from "./fake-service.mjs";

export const CHROMIUM = "/usr/bin/chromium";
const repo = join(dirname(fileURLToPath(import.meta.url)), "..");
export const LAUNCHER = process.env.QUORVANEL_E2E_LAUNCHER ?? join(repo, "build", "dev", "tests", "quorvanel_e2e_launcher");
export const STEP = 5000; // every wait is short; a page that does not answer fails fast

/** Why these tests cannot run here, or null. */
export function missingPrerequisite() {
  if (!existsSync(CHROMIUM)) return `${CHROMIUM} is not installed`;
  if (!existsSync(LAUNCHER)) return `the test launcher ${LAUNCHER} is not built`;
  if (!existsSync(join(repo, "e2e", "node_modules", "playwright-core"))) return "playwright-core is not installed (scripts/setup)";
  return null;
}

/** The program binds port 8080 as the product does, so the tests run in a network of their own. */
export function insidePrivateNetwork() {
  return process.env.IN_PRIVATE_NETWORK === "1";
}

export function canMakePrivateNetwork() {
  return spawnSync("unshare", ["-rn", "true"]).status === 0;
}

/** Runs one test file again inside a private network namespace; resolves with status and output. */
export function runInPrivateNetwork(file) {
  return new Promise((resolve) => {
    // Without the runner's own context variable, or the inner runner takes itself for a child of
    // this one and runs nothing.
    const { NODE_TEST_CONTEXT: _context, ...env } = process.env;
    const child = spawn("unshare", ["-rn", "sh", "-c", 'ip link set lo up && exec "$0" --test --test-reporter=spec "$1"', process.execPath, file], {
      env: { ...env, IN_PRIVATE_NETWORK: "1" },
      stdio: ["ignore", "pipe", "pipe"],
    });
    let output = "";
    child.stdout.on("data", (chunk) => (output += chunk));
    child.stderr.on("data", (chunk) => (output += chunk));
    child.on("exit", (status) => resolve({ status, output }));
  });
}

export function temporaryFolders() {
  const root = mkdtempSync(join(tmpdir(), "quorvanel-e2e-"));
  return { root, documents: join(root, "Documents"), appData: join(root, "data"), profile: join(root, "chromium") };
}

/** Every file's text under a folder, for checks that a secret never reached the disk. */
export function filesUnder(folder) {
  if (!existsSync(folder)) return [];
  const found = [];
  for (const name of readdirSync(folder)) {
    const path = join(folder, name);
    const entry = lstatSync(path);
    if (entry.isDirectory()) found.push(...filesUnder(path));
    else if (entry.isFile()) found.push({ path, text: readFileSync(path).toString("latin1") });
  }
  return found;
}

/**
 * Starts the launcher (or a copy of it at `launcher`, with further arguments `args`); resolves once
 * it has printed the main window's address.
 */
export async function startProgram({ serviceBase, documents, appData, launcher = LAUNCHER, args = [] }) {
  const child = spawn(launcher, ["--service-base", serviceBase, "--app-data", appData, ...args], {
    env: { ...process.env, XDG_DOCUMENTS_DIR: documents, XDG_DATA_HOME: appData },
    stdio: ["ignore", "pipe", "pipe"],
  });
  let log = "";
  child.stderr.on("data", (chunk) => (log += chunk));
  const address = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`the program did not start:\n${log}`)), 20000);
    createInterface({ input: child.stdout }).on("line", (line) => {
      log += `${line}\n`;
      const match = /^main window: (http:\/\/127\.0\.0\.1:\d+\/#token=([0-9a-f]+))$/.exec(line);
      if (!match) return;
      clearTimeout(timer);
      resolve(match[1]);
    });
    child.once("exit", (code) => reject(new Error(`the program ended with ${code}:\n${log}`)));
  });
  const url = new URL(address);
  const token = url.hash.replace("#token=", "");
  const origin = url.origin;

  return {
    address,
    origin,
    token,
    log: () => log,
    /** Resolves with the exit code once the process has ended. */
    exited: () => (child.exitCode !== null ? Promise.resolve(child.exitCode) : new Promise((resolve) => child.once("exit", resolve))),
    /** A bridge call made as the main window. */
    async bridge(path, body = {}) {
      const response = await fetch(`${origin}${path}`, {
        method: "POST",
        headers: { "Content-Type": "application/json", "X-Bridge-Token": token },
        body: JSON.stringify(body),
      });
      const text = await response.text();
      if (!response.ok) throw new Error(`${path}: ${response.status} ${text}`);
      return text === "" ? null : JSON.parse(text);
    },
    /** Follows the window announcements; calls back for each opened and closed window. */
    followWindows(onOpened, onClosed) {
      const controller = new AbortController();
      (async () => {
        const response = await fetch(`${origin}/__bridge/windows?token=${token}`, { signal: controller.signal });
        const decoder = new TextDecoder();
        let buffer = "";
        for await (const chunk of response.body) {
          buffer += decoder.decode(chunk, { stream: true });
          let end;
          while ((end = buffer.indexOf("\n\n")) >= 0) {
            const block = buffer.slice(0, end);
            buffer = buffer.slice(end + 2);
            const event = /^event: (.*)$/m.exec(block)?.[1];
            const data = /^data: (.*)$/m.exec(block)?.[1];
            if (!event || data === undefined) continue;
            const payload = JSON.parse(data);
            if (event === "window-opened") onOpened(payload);
            if (event === "window-closed") onClosed(payload);
          }
        }
      })().catch((error) => {
        if (error.name !== "AbortError") console.error("window announcements", error);
      });
      return () => controller.abort();
    },
    /** Ends the program at once with `signal`, as a crash or a pulled plug does; answers once it has gone. */
    async kill(signal = "SIGKILL") {
      if (child.exitCode !== null || child.signalCode !== null) return;
      const gone = new Promise((resolve) => child.once("exit", resolve));
      child.kill(signal);
      await gone;
    },
    /** SIGTERM, as a clean exit that writes the stores; SIGKILL after 10 s. */
    async stop() {
      if (child.exitCode !== null) return child.exitCode;
      child.kill("SIGTERM");
      return await new Promise((resolve) => {
        const timer = setTimeout(() => child.kill("SIGKILL"), 10000);
        child.once("exit", (code) => {
          clearTimeout(timer);
          resolve(code);
        });
      });
    },
  };
}

/** A fresh Chromium profile of its own, never the user's; Debian's browser, never a downloaded one. */
export async function startBrowser(profile) {
  const { chromium } = await import("playwright-core");
  return chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--disable-background-networking", "--disable-component-update", "--disable-sync", "--no-first-run"],
    timeout: 20000,
  });
}

/**
 * The program's windows as pages: the main window, then each one it announces. `loadMs` bounds each
 * page's first load: a new page receives the whole interface, which can outlast STEP on a busy machine.
 */
export async function openWindows(program, browser, loadMs = STEP) {
  const pages = new Map();
  const waiting = new Map();
  const open = async (label, address) => {
    const page = await browser.newPage();
    page.setDefaultTimeout(STEP);
    page.on("pageerror", (error) => console.error(`[${label}] ${error.message}`));
    // What a page logs as an error (a write to the service that failed, a bridge call that found no
    // bridge) is often the only trace of why a later check fails; a picture that fails to load is not.
    page.on("console", (message) => {
      if (message.type() === "error" && !message.text().startsWith("Failed to load resource")) console.error(`[${label}] ${message.text()}`);
    });
    // Why a request failed ("network changed", a reset) is in no console line.
    page.on("requestfailed", (request) => {
      const reason = request.failure()?.errorText;
      if (reason !== "net::ERR_ABORTED") console.error(`[${label}] ${request.method()} ${request.url()} failed: ${reason}`);
    });
    await page.goto(address, { timeout: loadMs });
    pages.set(label, page);
    for (const resolve of waiting.get(label) ?? []) resolve(page);
    waiting.delete(label);
    return page;
  };
  const main = await open("main", program.address);
  const stop = program.followWindows(
    ({ label, address }) => void open(label, address).catch((error) => console.error(`[${label}] ${error.message}`)),
    ({ label }) => {
      pages.get(label)?.close();
      pages.delete(label);
    },
  );
  return {
    main,
    pages,
    /** The page of a window, once it has been announced and loaded. */
    window(label) {
      if (pages.has(label)) return Promise.resolve(pages.get(label));
      return new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error(`no window ${label} was announced`)), loadMs + STEP);
        waiting.set(label, [
          ...(waiting.get(label) ?? []),
          (page) => {
            clearTimeout(timer);
            resolve(page);
          },
        ]);
      });
    },
    async close() {
      stop();
      for (const page of pages.values()) await page.close();
      pages.clear();
    },
  };
}

export function removeFolders(folders) {
  rmSync(folders.root, { recursive: true, force: true });
}

/**
 * What every browser test file starts first: the stand-in service, fresh folders and a Chromium on
 * their profile. `close` stops what was started, also after a start that failed half-way.
 */
export async function startServiceAndBrowser() {
  const stage = { service: null, folders: null, browser: null };
  stage.close = async () => {
    await stage.browser?.close();
    await stage.service?.close();
    if (stage.folders) removeFolders(stage.folders);
  };
  try {
    stage.service = await startFakeService();
    stage.folders = temporaryFolders();
    stage.browser = await startBrowser(stage.folders.profile);
  } catch (error) {
    await stage.close();
    throw error;
  }
  return stage;
}

/** The program on the stage's service and folders, with its windows followed as pages. */
export async function startProgramWithWindows({ service, folders, browser }, loadMs = STEP) {
  const program = await startProgram({ serviceBase: service.base, documents: folders.documents, appData: folders.appData });
  try {
    return { program, windows: await openWindows(program, browser, loadMs) };
  } catch (error) {
    await program.stop();
    throw error;
  }
}

/** Polls until check() answers truthy; fails with the message after `ms`. */
export async function eventually(check, message, ms = STEP) {
  const deadline = Date.now() + ms;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(message);
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
}

/**
 * The frame of a scenario file: skipped when a prerequisite is missing, else run again inside a
 * private network namespace (when one can be made), where `scenarios` registers the tests. The lines
 * of the inner run that match `figures` (measured timings) come first in the outer report.
 */
export function scenarioFile(fileUrl, title, scenarios, { figures = null } = {}) {
  const missing = missingPrerequisite();
  if (missing) {
    test(title, { skip: missing }, () => {});
  } else if (!insidePrivateNetwork() && canMakePrivateNetwork()) {
    test(`${title}, in a private network`, async (t) => {
      const { status, output } = await runInPrivateNetwork(fileURLToPath(fileUrl));
      const lines = output.trim().split("\n");
      t.diagnostic([...(figures ? lines.filter((line) => figures.test(line)) : []), ...lines.slice(-12)].join("\n"));
      assert.equal(status, 0, output);
      assert.match(output, /ℹ pass [1-9]/, `no test ran inside the private network:\n${output}`);
    });
  } else {
    scenarios();
  }
}

/** Collects the file names of the page's play_audio calls into `played`. */
export function followPlayAudio(page, played) {
  page.on("request", (request) => {
    if (request.url().includes("/__bridge/invoke/play_audio")) played.push(JSON.parse(request.postData()).filename);
  });
}

/**
 * Waits until a change made in the page's stores reaches the native copy: before that, a change
 * stays in the window that made it, and another window never sees it.
 */
export async function storesFollowNative(page, program) {
  await page.waitForFunction(() => window.quorvanelStores !== undefined);
  const tatami = await page.evaluate(() => window.quorvanelStores.panelMeta.getState().tatami);
  await eventually(async () => {
    const probe = `probe ${Date.now()}`;
    await page.evaluate((probe) => window.quorvanelStores.panelMeta.getState().setValue(() => ({ tatami: probe })), probe);
    await new Promise((resolve) => setTimeout(resolve, 50));
    return (await program.bridge("/__bridge/store/load", { store: "panelMeta" }))?.tatami === probe;
  }, "the window's stores never followed the native side");
  await page.evaluate((tatami) => window.quorvanelStores.panelMeta.getState().setValue(() => ({ tatami })), tatami);
}

/**
 * Listens to a server-sent event stream (such as the venue server's feeds): the data of each event,
 * in order of arrival, and a stop. Resolves once the stream is open, so that nothing sent later is
 * missed.
 */
export async function followEventStream(url, messages = []) {
  const controller = new AbortController();
  const response = await fetch(url, { signal: controller.signal });
  (async () => {
    const decoder = new TextDecoder();
    let buffer = "";
    for await (const chunk of response.body) {
      buffer += decoder.decode(chunk, { stream: true });
      for (let end = buffer.indexOf("\n\n"); end >= 0; end = buffer.indexOf("\n\n")) {
        const data = buffer.slice(0, end).split("\n").filter((line) => line.startsWith("data:")).map((line) => line.slice(5).trim()).join("\n");
        buffer = buffer.slice(end + 2);
        if (data !== "") messages.push(data);
      }
    }
  })().catch((error) => {
    if (error.name !== "AbortError") console.error(url, error);
  });
  return { messages, stop: () => controller.abort() };
}

/** The tree links of node i of a pool with four entrants: matches 1 and 2 (nodes 2 and 3) in the first round, the final 3. */
export function poolOfFourLinks(pool, i) {
  const match = i < 4;
  return {
    id: `${pool}-${i}`,
    parent_id: i > 1 ? `${pool}-${Math.floor(i / 2)}` : null,
    lft_uuid: match ? `${pool}-${2 * i}` : null,
    rgt_uuid: match ? `${pool}-${2 * i + 1}` : null,
    match_num: match ? (i === 1 ? 3 : i - 1) : null,
  };
}

/** Signs in on the start window as the stand-in's user and opens a class of an event; resolves once its screen shows. */
export async function signInAndOpenClass(main, eventName, className) {
  await main.getByLabel("Email").fill(USER.email);
  await main.getByLabel("Password", { exact: true }).fill(PASSWORD);
  await main.getByRole("button", { name: "Login" }).click();
  await main.getByRole("button", { name: eventName }).click();
  await main.getByRole("button", { name: className }).click();
  // The first class opened also loads the class screen's code, which the debug build serves slowly.
  await main.getByText("Choose Pool").waitFor({ timeout: 20_000 });
}
