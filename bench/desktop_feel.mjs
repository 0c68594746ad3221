// Speed and memory as the operator and the audience feel them in the desktop windows: the real
// desktop program (WebKitGTK on a virtual X server with openbox) on the stand-in service, driven
// through the launcher's page-script seam (bench/desktop_page_remote.js), since the windows have no
// browser driver. Rows: each class opened from its row for the first time and its pool's tree drawn
// from the tab; a match clicked on the tree until the operator window shows it (the first click opens
// the window); "Ippon" and "Sensu" pressed in the operator window until its own score and the
// scoreboard show them; the operator window's web process over a session of matches (open, score,
// decide, next); the three windows' processes idle. Times run from the click to the frame after the
// watched window shows the result (windows compare their clocks: performance.timeOrigin + now()).
// A row the program cannot give (an older build without a button or seam) prints "n/a" and why.
//   node bench/desktop_feel.mjs [build folder, default build/release] [classes per size, default 6] [matches, default 20]
// Enters a private network namespace; needs xvfb-run and openbox. For finding causes: BENCH_TRACE=1
// prints each command sent to a page (and the pages' text when a row fails), BENCH_EVENTS=1 tallies
// the windows' event stream over the matches, BENCH_STDERR=<file> keeps the program's standard error
// (with JSC_logGC=1, the collections of each page's heap), BENCH_PAGE_STYLE=<css> is laid over every
// page's own style, BENCH_OPENS=<n> opens the operator window by a click n times (closing it in
// between), BENCH_PERF=<file> records the start window's web process with perf over the trees. The
// rows of a new window, a tree and a point also print their steps (a new window's native and page
// start, each bridge call of it; a tree's first and last node drawn and the frames after; when a
// point's store change reached the scoreboard and was first seen in its frame).
import { spawn } from "node:child_process";
import { createServer } from "node:http";
import { appendFileSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import { desktopProgramEnv, insidePrivateNetwork } from "./private_network.mjs";

const here = dirname(fileURLToPath(import.meta.url));
insidePrivateNetwork(import.meta.url);

const { startFakeService } = await import("../e2e/fake-service.mjs");
const { seedClasses, SIZES } = await import("./draws.mjs");
const { line } = await import("./board_road_figures.mjs");

const build = resolve(process.argv[2] ?? join(here, "..", "build", "release"));
const LAUNCHER = join(build, "tests", "quorvanel_desktop_launcher");
const PER_SIZE = Number(process.argv[3] ?? 6);
const MATCHES = Number(process.argv[4] ?? 20);
const PRESSES = 20;
const loadAverage = () => readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ");
const say = (text) => console.log(`  ${text}`);
const na = async (row, why) => {
  say(`${row}: n/a (${String(why).split("\n")[0].slice(0, 160)})`);
  if (process.env.BENCH_TRACE) for (const name of seen) console.error(name, await inWindow(name, "return location.href + ' | ' + document.body.innerText.slice(0, 400);", null, 3000).catch((e) => e.message));
};

// ---- the loopback server the pages take their work from ----
const waiting = new Map(); // window -> [{ response, page }] of pages asking for work
const newest = new Map(); // window -> the page that asked last (a reloaded page's old request may linger)
const queued = new Map(); // window -> [command]
const pending = new Map(); // id -> { resolve, reject }
const handed = new Map(); // id -> { name, page, command }: given to a page, not yet answered
const seen = new Set(); // windows that asked at least once
let nextId = 1;
const hand = (name) => {
  const commands = queued.get(name) ?? [];
  const asking = waiting.get(name) ?? [];
  while (commands.length > 0 && asking.length > 0) {
    const { response, page } = asking.shift();
    handed.set(commands[0].id, { name, page, command: commands[0] });
    response.writeHead(200, { "Content-Type": "application/json", "Access-Control-Allow-Origin": "*", "Cache-Control": "no-store" });
    response.end(JSON.stringify(commands.shift()));
  }
};
const server = createServer((request, response) => {
  const url = new URL(request.url, "http://remote");
  if (url.pathname === "/next") {
    const name = url.searchParams.get("window");
    seen.add(name);
    const page = url.searchParams.get("page");
    const list = waiting.get(name) ?? [];
    if (newest.get(name) !== page) {
      // A new page in the window: the old one is gone, with any command it had not answered.
      newest.set(name, page);
      for (const old of list.splice(0)) old.response.writeHead(204, { "Access-Control-Allow-Origin": "*" }).end();
      for (const [id, given] of handed) {
        if (given.name !== name) continue;
        handed.delete(id);
        queued.set(name, [given.command, ...(queued.get(name) ?? [])]);
      }
    }
    const asking = { response, page };
    list.push(asking);
    waiting.set(name, list);
    const timer = setTimeout(() => {
      const at = list.indexOf(asking);
      if (at >= 0) list.splice(at, 1);
      response.writeHead(204, { "Access-Control-Allow-Origin": "*" }).end();
    }, 15_000);
    response.on("close", () => {
      clearTimeout(timer);
      const at = list.indexOf(asking);
      if (at >= 0) list.splice(at, 1);
    });
    hand(name);
    return;
  }
  let body = "";
  request.on("data", (chunk) => (body += chunk));
  request.on("end", () => {
    try {
      const { id, result, error } = JSON.parse(body);
      const waiter = pending.get(id);
      pending.delete(id);
      handed.delete(id);
      if (error) waiter?.reject(new Error(error));
      else waiter?.resolve(result);
    } catch {}
    response.writeHead(204, { "Access-Control-Allow-Origin": "*" }).end();
  });
});
await new Promise((ready) => server.listen(0, "127.0.0.1", ready));

/** Runs `body` (an async function body over `arg`, with `B` = window.__bench) in a window's page. */
function inWindow(name, body, arg = null, ms = 40_000) {
  const id = nextId++;
  if (process.env.BENCH_TRACE) console.error(`${name} <- ${body.slice(0, 100)} ${JSON.stringify(arg)}`);
  const command = { id, body: `const B = window.__bench; ${body}`, arg };
  return new Promise((resolvePromise, reject) => {
    const timer = setTimeout(() => {
      pending.delete(id);
      const list = queued.get(name) ?? [];
      const at = list.indexOf(command);
      if (at >= 0) list.splice(at, 1);
      reject(new Error(`the ${name} window did not answer in ${ms} ms`));
    }, ms);
    pending.set(id, {
      resolve: (value) => (clearTimeout(timer), resolvePromise(value)),
      reject: (error) => (clearTimeout(timer), reject(error)),
    });
    queued.set(name, [...(queued.get(name) ?? []), command]);
    hand(name);
  });
}
const pause = (ms) => new Promise((done) => setTimeout(done, ms));
/** Waits until a page of the window asks for work (a page other than `other`, when given). */
async function windowAsks(name, ms = 30_000, other = undefined) {
  const until = Date.now() + ms;
  while (!seen.has(name) || (other !== undefined && newest.get(name) === other)) {
    if (Date.now() > until) throw new Error(`no ${name} window asked for work`);
    await pause(50);
  }
}

/**
 * Arms `holds` (a function's source, run once a frame in `watched`), runs `clickBody` in `clicker`
 * (it gives back the click's time), then gives the milliseconds until the frame after it held.
 */
async function timed(clicker, clickBody, watched, holds, arg = null) {
  await inWindow(watched, `B.arm(${holds});`, arg);
  const clicked = await inWindow(clicker, clickBody, arg);
  const shown = await inWindow(watched, "return await B.waited;");
  return shown - clicked;
}

// ---- processes ----
function processes() {
  const all = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const close = stat.lastIndexOf(")");
      const comm = stat.slice(stat.indexOf("(") + 1, close);
      const ppid = Number(stat.slice(close + 2).split(" ")[1]);
      all.push({ pid: Number(entry), ppid, comm });
    } catch {}
  }
  return all;
}
function descendants(root) {
  const all = processes();
  const found = [];
  const walk = (pid) => {
    for (const p of all) if (p.ppid === pid) found.push(p), walk(p.pid);
  };
  walk(root);
  return found;
}
function memory(pid) {
  try {
    const text = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
    const kb = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, "m").exec(text)?.[1] ?? NaN);
    return { pss: kb("Pss") / 1024, rss: kb("Rss") / 1024, anonymous: kb("Anonymous") / 1024 };
  } catch {
    return { pss: NaN, rss: NaN, anonymous: NaN };
  }
}
/** A process's PSS by kind of mapping, in kB: the file's name, or the kind of anonymous memory. */
function mappings(pid) {
  const groups = new Map();
  let name = null;
  try {
    for (const text of readFileSync(`/proc/${pid}/smaps`, "utf8").split("\n")) {
      const head = /^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$/.exec(text);
      if (head) {
        name = head[1] === "" ? "[anonymous]" : head[1].replace(/ \(deleted\)$/, "");
        continue;
      }
      const pss = /^Pss:\s+(\d+) kB/.exec(text);
      if (pss) groups.set(name, (groups.get(name) ?? 0) + Number(pss[1]));
    }
  } catch {}
  return groups;
}
const grown = (from, to) =>
  [...to]
    .map(([name, kb]) => [name, kb - (from.get(name) ?? 0)])
    .filter(([, kb]) => Math.abs(kb) >= 512)
    .sort((a, b) => b[1] - a[1])
    .map(([name, kb]) => `${name} ${(kb / 1024).toFixed(1)}`)
    .join(", ");
const webProcesses = (root) => descendants(root).filter((p) => p.comm.startsWith("WebKitWebProces")).map((p) => p.pid);

// ---- the program ----
const work = mkdtempSync(join(tmpdir(), "desktop-feel-"));
mkdirSync(join(work, "Documents"), { recursive: true });
writeFileSync(join(work, "page.js"), readFileSync(join(here, "desktop_page_remote.js"), "utf8").replace("__REMOTE__", `http://127.0.0.1:${server.address().port}/`).replace("__STYLE__", () => JSON.stringify(process.env.BENCH_PAGE_STYLE ?? "")));
const service = await startFakeService();
const env = desktopProgramEnv(work);
console.log(`desktop (WebKitGTK under Xvfb at 1920x1080, software rendering), ${build}`);
console.log(`load at the start: ${loadAverage()}`);
const child = spawn(
  "xvfb-run",
  ["-a", "-s", "-screen 0 1920x1080x24", "sh", "-c", 'openbox --sm-disable >/dev/null 2>&1 & sleep 0.5; exec "$0" "$@"', LAUNCHER, "--service-base", service.base, "--app-data", join(work, "data"), "--page-script", join(work, "page.js")],
  { env, stdio: ["pipe", "pipe", "pipe"], detached: true },
);
let errors = "";
child.stderr.on("data", (chunk) => (errors = (errors + chunk).slice(-4000)));
// BENCH_STDERR=<file> keeps the program's and its web processes' standard error (JSC_logGC=1 and the like).
if (process.env.BENCH_STDERR) child.stderr.on("data", (chunk) => appendFileSync(process.env.BENCH_STDERR, chunk));
// What the program printed, with when: the windows' native steps (opened, loaded, painted).
const printed = [];
const address = await new Promise((found, failed) => {
  const timer = setTimeout(() => failed(new Error(`the program did not start:\n${errors}`)), 30_000);
  createInterface({ input: child.stdout }).on("line", (text) => {
    printed.push({ at: performance.timeOrigin + performance.now(), text });
    const match = /^main window: (http:\/\/127\.0\.0\.1:\d+\/#token=([0-9a-f]+))$/.exec(text);
    if (match) clearTimeout(timer), found(match[1]);
  });
  child.once("exit", (code) => failed(new Error(`the program ended with ${code}:\n${errors}`)));
});
const origin = new URL(address).origin;
const token = new URL(address).hash.replace("#token=", "");
const invoke = async (command, args) => {
  const response = await fetch(`${origin}/__bridge/invoke/${command}`, { method: "POST", headers: { "Content-Type": "application/json", "X-Bridge-Token": token }, body: JSON.stringify(args) });
  const text = await response.text();
  if (!response.ok) throw new Error(`${command}: ${response.status} ${text}`);
  return text;
};
// BENCH_EVENTS=1 follows the windows' event stream and tallies it by event over the match session.
const streamed = new Map();
let tally = false;
if (process.env.BENCH_EVENTS) {
  void (async () => {
    const response = await fetch(`${origin}/__bridge/events?token=${token}`);
    let buffer = "";
    for await (const chunk of response.body) {
      buffer += Buffer.from(chunk).toString("utf8");
      let end;
      while ((end = buffer.indexOf("\n\n")) >= 0) {
        const block = buffer.slice(0, end);
        buffer = buffer.slice(end + 2);
        if (!tally) continue;
        const event = /^event: (.*)$/m.exec(block)?.[1] ?? "message";
        const data = /^data: (.*)$/m.exec(block)?.[1] ?? "";
        let key = event;
        try {
          if (event === "store://change") key += ` ${JSON.parse(data).store}`;
        } catch {}
        const entry = streamed.get(key) ?? { count: 0, bytes: 0 };
        entry.count += 1;
        entry.bytes += block.length;
        streamed.set(key, entry);
      }
    }
  })().catch(() => {});
}
const launcherPid = () => descendants(child.pid).find((p) => p.comm.startsWith("quorvanel"))?.pid ?? child.pid;

/**
 * The steps of a new window's start, in ms from the click: the native window opened, its page's
 * time origin, the page's first script, the document's answer, each file and bridge call of the
 * start (sent-answered), the document parsed, the page loaded and first drawn natively, the result shown.
 */
async function startSteps(name, clicked, shown) {
  const page = await inWindow(
    name,
    `const nav = performance.getEntriesByType("navigation")[0];
     return { origin: performance.timeOrigin, started: B.started, parsed: B.parsed, document: nav ? nav.responseEnd : null,
       files: performance.getEntriesByType("resource").filter((r) => !r.name.includes("/__bridge/") && !r.name.includes("/next?")).map((r) => ({ name: r.name.replace(/^.*[/]/, ""), start: r.startTime, end: r.responseEnd })),
       calls: B.startCalls };`,
  );
  const ms = (at) => (at === null || at === undefined ? "?" : (at - clicked).toFixed(0));
  const native = (what) => printed.find((p) => p.at >= clicked && p.text.startsWith(`window${what === "opened" ? " opened: " : "-state: "}${name}`) && (what === "opened" || p.text.includes(`${what}=1`)))?.at;
  const o = page.origin;
  const parts = [
    `native window ${ms(native("opened"))}`,
    `time origin ${ms(o)}`,
    `first script ${ms(page.started)}`,
    `document ${ms(o + page.document)}`,
    ...page.files.map((f) => `${f.name} ${ms(o + f.start)}-${ms(o + f.end)}`),
    `parsed ${ms(page.parsed)}`,
    ...page.calls.filter((c) => c.sent < shown).map((c) => `${c.url} ${ms(c.sent)}-${ms(c.answered)}`),
    `loaded ${ms(native("loaded"))}`,
    `painted ${ms(native("painted"))}`,
    `shown ${ms(shown)}`,
  ];
  return parts.join(", ");
}

const CLASS_SCREEN = "() => document.querySelector('[role=tab]') !== null";
const treeDrawn = (n) => `() => document.querySelectorAll('[data-node]').length >= ${2 * n - 1}`;
const clickText = "return B.click(B.byText(arg));";
const clickNode = "return B.click(document.querySelector(`[data-node=\"${arg}\"]`));";
const ownScore = "() => document.querySelector('[aria-label=\"aka card\"] [aria-label=\"aka score\"]')?.textContent.trim() === String(arg)";
const boardScore = "() => document.querySelector('[data-testid=\"score-aka\"]')?.textContent.trim() === String(arg)";
const akaShows = "() => (document.querySelector('[aria-label=\"aka card\"]')?.textContent ?? '').includes(arg)";
const pressAka = "return B.click(B.button(arg, document.querySelector('[aria-label=\"aka card\"]')));";

try {
  await windowAsks("main");
  // ---- the class screens and trees ----
  const sizes = Array.from({ length: PER_SIZE * SIZES.length }, (_, k) => SIZES[k % SIZES.length]);
  const classes = await seedClasses(invoke, sizes);
  const unloaded = newest.get("main");
  await inWindow("main", "setTimeout(() => location.reload(), 50); return null;");
  await windowAsks("main", 30_000, unloaded);
  await inWindow("main", "await B.until(() => B.byText(arg)); B.click(B.byText(arg)); return null;", "Bench Open");
  const screen = new Map(SIZES.map((s) => [s, []]));
  const tree = new Map(SIZES.map((s) => [s, []]));
  // The tree's own marks (its first and last node drawn, the frame after its commit), for where a
  // tree's time goes: script, then the engine's style, layout and paint.
  const treeSteps = new Map(SIZES.map((s) => [s, []]));
  await inWindow("main", "window.quorvanelTimingMarks = true; return null;");
  // BENCH_PERF=<file> records the start window's web process (the oldest) with perf over the trees.
  const perf = process.env.BENCH_PERF
    ? spawn("perf", ["record", "-F", "2000", "-g", "-o", process.env.BENCH_PERF, "-p", String(Math.min(...webProcesses(child.pid)))], { stdio: "ignore" })
    : null;
  try {
    for (const [k, cls] of classes.entries()) {
      await inWindow("main", "await B.until(() => B.byText(arg)); return null;", cls.name);
      screen.get(cls.athletes).push(await timed("main", clickText, "main", CLASS_SCREEN, cls.name));
      await inWindow("main", "performance.clearMarks(); return null;");
      const drawn = await timed("main", "return B.click(B.button('Pool 1'));", "main", treeDrawn(cls.athletes));
      tree.get(cls.athletes).push(drawn);
      treeSteps.get(cls.athletes).push(
        await inWindow(
          "main",
          `const o = performance.timeOrigin; const nodes = performance.getEntriesByName("bracket-node-render"); const painted = performance.getEntriesByName("bracket-painted").at(-1);
           const clicked = B.waited ? await B.waited - arg : 0;
           return { first: nodes[0] && o + nodes[0].startTime - clicked, last: nodes.at(-1) && o + nodes.at(-1).startTime - clicked, painted: painted && o + painted.startTime - clicked, held: B.heldAt - clicked, shown: arg };`,
          drawn,
        ),
      );
      if (k < classes.length - 1) await inWindow("main", "B.click(B.byText('Back to select classes')); return null;");
    }
    if (perf) perf.kill("SIGINT"), await new Promise((done) => perf.once("exit", done));
    for (const s of SIZES) say(line(`class row -> class screen, first open, ${s}`, screen.get(s)));
    for (const s of SIZES) say(line(`pool tab -> tree drawn, ${s}`, tree.get(s)));
    const ms = (v) => (Number.isFinite(v) ? v.toFixed(0) : "?");
    for (const s of SIZES)
      say(`  ${s}, ms from the click: ${treeSteps.get(s).map((t) => `first node ${ms(t.first)}, last node ${ms(t.last)}, the frame after the commit ${ms(t.painted)}, seen drawn ${ms(t.held)}, shown ${ms(t.shown)}`).join(" | ")}`);
  } catch (error) {
    await na("class row -> class screen; pool tab -> tree drawn", error.message);
  }

  // ---- a match opened into the operator window ----
  // The last class is a pool of 256: its first round's matches are nodes 128 .. 255.
  const last = classes.at(-1);
  const pool = `c${last.id}p0`;
  const leaf = (i) => `Athlete ${last.id * 1000 + i}`;
  const firstRound = (k) => ({ node: `${pool}-${128 + k}`, aka: leaf(2 * (128 + k)) });
  let operatorOpen = false;
  let operatorProcess = null;
  try {
    const before = new Set(webProcesses(child.pid));
    const first = firstRound(0);
    const clicked = await inWindow("main", clickNode, first.node);
    await windowAsks("controller", 30_000);
    const shown = await inWindow("controller", `await B.until(${akaShows}); return B.now();`, first.aka);
    const steps = await startSteps("controller", clicked, shown);
    operatorOpen = true;
    // The window's web process is a new one, or the one the program kept ready for the next
    // window: any but the start window's, which started first.
    const fresh = webProcesses(child.pid).filter((pid) => !before.has(pid));
    const kept = [...before].sort((a, b) => a - b).slice(1);
    operatorProcess = kept.length === 1 ? kept[0] : fresh.length === 1 ? fresh[0] : null;
    const firstOpens = [shown - clicked];
    // BENCH_OPENS=<n>: the operator window closed and opened by a click again, n times in all (a
    // few seconds apart, as an operator would), each from a match further on in the first round.
    // Its web process is then another one: the process rows are left out.
    const opensWanted = Number(process.env.BENCH_OPENS ?? 1);
    let lastSteps = null;
    for (let k = 1; k < opensWanted; k += 1) {
      operatorProcess = null;
      const page = newest.get("controller");
      await inWindow("controller", "setTimeout(() => fetch('/__bridge/invoke/plugin:window%7Cdestroy', { method: 'POST', headers: { 'X-Bridge-Token': /token=([0-9a-f]+)/.exec(location.hash)[1], 'Content-Type': 'application/json' }, body: '{}' }), 50); return null;");
      await pause(3000);
      const again = firstRound(100 + k);
      const at = await inWindow("main", clickNode, again.node);
      await windowAsks("controller", 30_000, page);
      const againShown = await inWindow("controller", `await B.until(${akaShows}); return B.now();`, again.aka);
      firstOpens.push(againShown - at);
      if (k === opensWanted - 1) lastSteps = await startSteps("controller", at, againShown);
    }
    say(line("match clicked -> the operator window opened and shows it", firstOpens));
    say(`  the first one's steps, ms from the click: ${steps}`);
    if (lastSteps) say(`  the last one's steps, ms from the click: ${lastSteps}`);
    const opens = [];
    for (let k = 1; k <= PRESSES; k += 1) {
      const match = firstRound(k);
      opens.push(await timed("main", clickNode, "controller", akaShows.replace("arg", JSON.stringify(match.aka)), match.node));
      await pause(150);
    }
    say(line("match clicked -> the open operator window shows it", opens));
  } catch (error) {
    await na("match clicked -> the open operator window shows it", error.message);
  }

  // ---- points ----
  let boardOpen = false;
  if (operatorOpen) {
    try {
      await inWindow("controller", "await B.until(() => B.button('Open Panel')); B.click(B.button('Open Panel')); return null;");
      await windowAsks("panel", 30_000);
      await inWindow("controller", "await B.until(() => B.button('Show Panel')); B.click(B.button('Show Panel')); return null;");
      await inWindow("panel", "await B.until(() => document.querySelector('[data-testid=\"score-aka\"]')); return null;");
      boardOpen = true;
    } catch (error) {
      await na("the scoreboard", error.message);
    }
    const own = [];
    const board = [];
    const sensu = [];
    const sensuSteps = { arrived: [], seen: [], frame: [] };
    const steps = { command: [], patch: [], patchAnswered: [], arrived: [], seen: [], frame: [] };
    try {
      await pause(1000);
      for (let i = 0; i < PRESSES + 2; i += 1) {
        const score = Number(await inWindow("controller", "return document.querySelector('[aria-label=\"aka card\"] [aria-label=\"aka score\"]').textContent.trim();"));
        if (boardOpen) await inWindow("panel", `B.arm(${boardScore});`, score + 3);
        await inWindow("controller", `B.arm(${ownScore});`, score + 3);
        const pressed = await inWindow("controller", pressAka, "Ippon");
        const ownAt = await inWindow("controller", "return await B.waited;");
        const boardAt = boardOpen ? await inWindow("panel", "return await B.waited;") : NaN;
        if (i >= 2) {
          own.push(ownAt - pressed);
          board.push(boardAt - pressed);
          const calls = await inWindow("controller", "return B.calls.filter((c) => c.sent >= arg);", pressed);
          const command = calls.find((c) => c.what === "add_score");
          const patch = calls.find((c) => c.what === "patch" && c.sent >= (command?.answered ?? Infinity));
          steps.command.push(command?.answered - pressed);
          steps.patch.push(patch?.sent - command?.answered);
          steps.patchAnswered.push(patch?.answered - patch?.sent);
          if (boardOpen) {
            const { arrived, seen } = await inWindow("panel", "return { arrived: B.arrivals.find((a) => a.at >= arg && a.store === 'kumiteMatch')?.at, seen: B.heldAt };", pressed);
            steps.arrived.push(arrived - pressed);
            steps.seen.push(seen - arrived);
            steps.frame.push(boardAt - seen);
          }
        }
        await pause(150);
      }
      say(line('"Ippon" -> the operator\'s own score', own));
      say(line('  press -> "add_score" answered', steps.command));
      say(line("  answered -> the store patch sent", steps.patch));
      say(line("  the patch sent -> answered", steps.patchAnswered));
      if (boardOpen) {
        say(line('"Ippon" -> the scoreboard', board));
        say(line("  press -> its store change reached the scoreboard", steps.arrived));
        say(line("  reached -> seen in the scoreboard's frame", steps.seen));
        say(line("  seen -> the frame after", steps.frame));
      }
      else await na('"Ippon" -> the scoreboard', "no scoreboard");
    } catch (error) {
      await na('"Ippon" -> own score and the scoreboard', error.message);
    }
    if (boardOpen) {
      try {
        for (let i = 0; i < PRESSES + 2; i += 1) {
          const on = await inWindow("panel", "return document.querySelector('[data-testid=\"side-aka\"] [aria-label=\"Sensu\"]') !== null;");
          const holds = `() => (document.querySelector('[data-testid="side-aka"] [aria-label="Sensu"]') !== null) === ${!on}`;
          await inWindow("panel", `B.arm(${holds});`);
          const pressed = await inWindow("controller", pressAka, "Sensu");
          const shownAt = await inWindow("panel", "return await B.waited;");
          if (i >= 2) {
            sensu.push(shownAt - pressed);
            const { arrived, seen } = await inWindow("panel", "return { arrived: B.arrivals.find((a) => a.at >= arg && a.store === 'kumiteMatch')?.at, seen: B.heldAt };", pressed);
            sensuSteps.arrived.push(arrived - pressed);
            sensuSteps.seen.push(seen - arrived);
            sensuSteps.frame.push(shownAt - seen);
          }
          await pause(150);
        }
        say(line('"Sensu" -> the scoreboard', sensu));
        say(line("  press -> its store change reached the scoreboard", sensuSteps.arrived));
        say(line("  reached -> seen in the scoreboard's frame", sensuSteps.seen));
        say(line("  seen -> the frame after", sensuSteps.frame));
      } catch (error) {
        await na('"Sensu" -> the scoreboard', error.message);
      }
    }
  } else {
    await na('"Ippon" and "Sensu" rows', "no operator window");
  }

  // ---- the operator window's web process over a session of matches ----
  const pss = (pid) => memory(pid).pss.toFixed(1);
  if (operatorOpen && operatorProcess !== null) {
    const figures = [];
    let firstMaps = null;
    try {
      // The first round's matches from the one after those opened above, each scored and decided.
      tally = true;
      for (let k = 0; k < MATCHES; k += 1) {
        const match = firstRound(PRESSES + 1 + k);
        await timed("main", clickNode, "controller", akaShows.replace("arg", JSON.stringify(match.aka)), match.node);
        for (let p = 0; p < 3; p += 1) {
          await inWindow("controller", pressAka, "Ippon");
          await pause(100);
        }
        await inWindow("controller", pressAka, "Winner");
        await inWindow("controller", "await B.until(() => B.button('Cancel Result') !== null); return null;");
        await pause(200);
        const m = memory(operatorProcess);
        figures.push(m);
        if (k === 0) firstMaps = mappings(operatorProcess);
      }
      tally = false;
      if (process.env.BENCH_EVENTS) say(`  the event stream over the matches: ${[...streamed].map(([key, { count, bytes }]) => `${key} ${count} x, ${(bytes / 1024).toFixed(0)} KiB`).join("; ")}`);
      const list = (pick) => figures.map((m) => pick(m).toFixed(0)).join(" ");
      say(`the operator window's web process over ${MATCHES} matches (open, 3 x "Ippon", "Winner"), PSS MiB: ${list((m) => m.pss)}`);
      say(`  RSS MiB: ${list((m) => m.rss)}; anonymous MiB: ${list((m) => m.anonymous)}`);
      const a = figures[0].pss;
      const b = figures.at(-1).pss;
      say(`  ${a.toFixed(1)} -> ${b.toFixed(1)} MiB, ${((b - a) / Math.max(1, figures.length - 1)).toFixed(2)} MiB a match`);
      say(`  PSS grown from the first match to the last, MiB, by mapping: ${grown(firstMaps, mappings(operatorProcess))}`);
    } catch (error) {
      await na("the operator window's web process over matches", error.message);
    }
  } else {
    await na("the operator window's web process over matches", operatorOpen ? "its web process was not told apart" : "no operator window");
  }

  // ---- three windows, idle ----
  // Long enough for the engine's own collection after activity (the operator's growth comes back then).
  await pause(30_000);
  const all = [{ pid: launcherPid(), comm: "program" }, ...descendants(child.pid).filter((p) => p.comm.startsWith("WebKit"))];
  let total = 0;
  const parts = all.map((p) => {
    const m = memory(p.pid);
    total += Number.isFinite(m.pss) ? m.pss : 0;
    return `${p.comm.replace("WebKitWebProces", "web").replace("WebKitNetworkPr", "network")}${p.pid === operatorProcess ? " (operator)" : ""} ${m.pss.toFixed(1)}`;
  });
  say(`${seen.size} windows open, idle 30 s, all processes PSS: ${total.toFixed(1)} MiB (${parts.join(", ")})`);
  if (operatorProcess !== null) say(`the operator window's web process after 30 s idle: PSS ${pss(operatorProcess)} MiB`);
} finally {
  try {
    process.kill(-child.pid, "SIGTERM");
  } catch {}
  server.close();
  server.closeAllConnections?.();
  await service.close();
  rmSync(work, { recursive: true, force: true });
  console.log(`load at the end: ${loadAverage()}`);
}
process.exit(0);
