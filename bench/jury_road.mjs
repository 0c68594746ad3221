// The jury road end to end: from a phone's PUT "/jury" until the operator window has drawn the new
// value in its score table (the mark the table leaves after the frame that shows it), against the
// round trip of the same PUT, which is the time from the juror's Send to the page's "Sent" (the page
// says it as the answer comes, and the desk answers once it has stored the score). Median, 90th
// percentile and worst over 100 posts, on an idle desk and on a busy one (four loops of the
// operator's own score commands on another match, each holding the database lock in turn).
//   node bench/jury_road.mjs          (enters a private network namespace for port 8080)
// QUORVANEL_E2E_LAUNCHER names the launcher; the default is the dev build's.
import { spawnSync } from "node:child_process";
import { fileURLToPath } from "node:url";
import { openWindows, removeFolders, startBrowser, startProgram, temporaryFolders } from "../e2e/harness.mjs";
import { startFakeService } from "../e2e/fake-service.mjs";
import { post, seedKataMatch } from "../e2e/kata-jury-match.mjs";

const POSTS = 100;
const WARM_UP = 10;
const BUSY_LOOPS = 4;

if (process.env.IN_PRIVATE_NETWORK !== "1") {
  const run = spawnSync("unshare", ["-rn", "sh", "-c", 'ip link set lo up && exec "$0" "$1"', process.execPath, fileURLToPath(import.meta.url)], {
    env: { ...process.env, IN_PRIVATE_NETWORK: "1" },
    stdio: "inherit",
  });
  process.exit(run.status ?? 1);
}

const now = () => performance.timeOrigin + performance.now();
const quantile = (sorted, q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
const summary = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return { median: quantile(sorted, 0.5), p90: quantile(sorted, 0.9), worst: sorted.at(-1) };
};
const ms = (value) => `${value.toFixed(2)} ms`;

const service = await startFakeService();
const folders = temporaryFolders();
const browser = await startBrowser(folders.profile);
const program = await startProgram({ serviceBase: service.base, documents: folders.documents, appData: folders.appData });
try {
  const windows = await openWindows(program, browser, 30_000);
  await windows.main.waitForFunction(() => window.quorvanelStores !== undefined);
  await seedKataMatch(program);
  const key = await program.bridge("/__bridge/invoke/get_jury_key", { jury: 2 });
  await program.bridge(`/__bridge/invoke/${encodeURIComponent("plugin:webview|create_webview_window")}`, {
    options: { label: "controller", url: "/controller?type=kata&bracket=kp-2", title: "Operator" },
  });
  const controller = await windows.window("controller");
  const table = controller.getByRole("table", { name: "AKA jury scores" });
  await table.waitFor({ timeout: 30_000 });

  const invoke = (command, args) => program.bridge(`/__bridge/invoke/${command}`, args);
  const measure = async (label) => {
  const roundTrips = [];
  const painted = [];
  const received = [];
  let retries = 0;
  for (let i = 0; i < WARM_UP + POSTS; i += 1) {
    // A value other than the one before, so that every post changes the cell.
    const value = 50 + (i % 50);
    // A stored device score locks its slot; the operator unlocks it for the next post (not timed).
    const slot = await controller.evaluate(() => window.quorvanelStores.kataMatch.getState().aka.scores[1]);
    if (slot.id !== null && slot.locked) {
      await table.getByRole("button", { name: "Unlock J2" }).click();
      await table.getByRole("button", { name: "Lock J2" }).waitFor({ timeout: 5000 });
    }
    const sent = now();
    const answer = await post(2, value, key);
    const answered = now();
    // A slot the window had not yet shown as locked when this post went: unlocked, and sent again.
    if (answer.status === 423 && (retries += 1) <= 200) {
      const { bracket } = await invoke("get_kata_bracket_information", { bracketId: "kp-2" });
      const stored = bracket.aka.scores.find((score) => score.jury === 2);
      if (stored) await invoke("toggle_jury_lock", { scoreId: stored.id, locked: false });
      i -= 1;
      continue;
    }
    if (answer.status !== 200) throw new Error(`post ${i} answered ${answer.status}: ${await answer.text()}`);
    const marks = await controller.waitForFunction(
      (expected) => {
        const at = (name, key) => {
          const mark = performance.getEntriesByName(name).find((m) => m.detail?.jury === 2 && m.detail?.[key] === expected);
          return mark ? performance.timeOrigin + mark.startTime : null;
        };
        const drawn = at("jury-score-painted", "value");
        return drawn === null ? null : { received: at("jury-score-received", "score"), drawn };
      },
      value,
      { timeout: 5000, polling: 1 },
    );
    if (i < WARM_UP) continue;
    const { received: receivedAt, drawn: drawnAt } = await marks.jsonValue();
    roundTrips.push(answered - sent);
    painted.push(drawnAt - sent);
    if (receivedAt !== null) received.push(receivedAt - sent);
  }
  const put = summary(roundTrips);
  const road = summary(painted);
  console.log(`${label}: Send to "Sent" (PUT /jury round trip): median ${ms(put.median)}, p90 ${ms(put.p90)}, worst ${ms(put.worst)}`);
  const event = summary(received);
  console.log(`${label}: PUT to the score's event in the operator window: median ${ms(event.median)}, p90 ${ms(event.p90)}, worst ${ms(event.worst)}`);
  console.log(`${label}: PUT to painted in the operator window: median ${ms(road.median)}, p90 ${ms(road.p90)}, worst ${ms(road.worst)}`);
  console.log(`${label}: posts sent again after meeting the lock: ${retries}`);
  };
  await measure("idle desk");
  // The busy desk: the operator's score commands on the next match, back to back in four loops.
  let busy = true;
  const loops = Array.from({ length: BUSY_LOOPS }, async (_, loop) => {
    for (let n = 0; busy; n += 1) await invoke("update_score", { bracketId: "kp-6", jury: 1 + loop, score: 5 + (n % 50) / 10 }).catch(() => null);
  });
  try {
    await measure("busy desk");
  } finally {
    busy = false;
    await Promise.all(loops);
  }
  await windows.close();
} finally {
  await program.stop();
  await browser.close();
  await service.close();
  removeFolders(folders);
}
