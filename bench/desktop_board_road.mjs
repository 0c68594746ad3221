// The board road in the desktop windows (WebKitGTK on a virtual X server with openbox): the
// launcher's page-script seam runs bench/board_road_page.js in every window; the start window plays
// the operator (a native command's round trip, then aka's score changed in the kumiteMatch store)
// and the maximized scoreboard times each step until the frame that shows the score is rendered.
//   node bench/desktop_board_road.mjs [presses]    (enters a private network namespace)
// QUORVANEL_DESKTOP_LAUNCHER names the launcher; the default is the release build's. BOARD_STYLE, a
// style sheet, is laid over the scoreboard's own.
import { spawn, spawnSync } from "node:child_process";
import { createServer } from "node:http";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { loadAverage, stepLines } from "./board_road_figures.mjs";
import { desktopProgramEnv } from "./private_network.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const LAUNCHER = process.env.QUORVANEL_DESKTOP_LAUNCHER ?? join(here, "..", "build", "release", "tests", "quorvanel_desktop_launcher");
const PRESSES = Number(process.argv[2] ?? 30);
const WARM_UP = 3;

if (process.env.IN_PRIVATE_NETWORK !== "1") {
  const run = spawnSync("unshare", ["-rn", "sh", "-c", 'ip link set lo up && exec "$0" "$@"', process.execPath, fileURLToPath(import.meta.url), ...process.argv.slice(2)], {
    env: { ...process.env, IN_PRIVATE_NETWORK: "1" },
    stdio: "inherit",
  });
  process.exit(run.status ?? 1);
}

const work = mkdtempSync(join(tmpdir(), "board-road-"));
const records = [];
let finished;
const done = new Promise((resolve) => (finished = resolve));
const server = createServer((request, response) => {
  let body = "";
  request.on("data", (chunk) => (body += chunk));
  request.on("end", () => {
    try {
      const entry = JSON.parse(body);
      records.push(entry);
      if (entry.kind === "done") finished();
    } catch {}
    response.writeHead(204).end();
  });
});
await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
const script = readFileSync(join(here, "board_road_page.js"), "utf8")
  .replace("__LOG_ADDRESS__", `http://127.0.0.1:${server.address().port}/`)
  .replace("__DRIVE__", "1")
  .replace("__PRESSES__", String(PRESSES + WARM_UP))
  .replace("__STYLE__", JSON.stringify(process.env.BOARD_STYLE ?? ""));
writeFileSync(join(work, "page.js"), script);

const env = desktopProgramEnv(work);
const loadAtStart = await loadAverage();
const child = spawn("xvfb-run", ["-a", "-s", "-screen 0 1920x1080x24", "sh", "-c", 'openbox --sm-disable >/dev/null 2>&1 & sleep 0.5; exec "$0" --page-script "$1"', LAUNCHER, join(work, "page.js")], {
  env,
  stdio: ["ignore", "ignore", "pipe"],
  detached: true,
});
let errors = "";
child.stderr.on("data", (chunk) => (errors += chunk));
const timer = setTimeout(() => finished(), 60_000 + PRESSES * 1000);
await done;
clearTimeout(timer);
try {
  process.kill(-child.pid, "SIGTERM");
} catch {}
server.close();
rmSync(work, { recursive: true, force: true });

const presses = records.filter((r) => r.kind === "press" && r.n > 100 + WARM_UP);
if (presses.length === 0) {
  console.error(`no press was recorded:\n${errors.slice(-2000)}`);
  process.exit(1);
}
console.log(`desktop (WebKitGTK, scoreboard maximized on 1920x1080), ${presses.length} presses`);
for (const text of stepLines(presses, records)) console.log(`  ${text}`);
console.log(`load average at start: ${loadAtStart}; at end: ${await loadAverage()}`);
