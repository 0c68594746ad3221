// The operator window against the headless program: its match timer kept per match across a close
// and a restart, the scoreboard window's controls, the move to another match, and the network
// panel's settings reaching the scoreboard, the store file and the venue stream, with a jury QR code
// that decodes to the jury's address and key.
import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, existsSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import jsQR from "jsqr";
import { PNG } from "pngjs";
import { eventually, followEventStream, poolOfFourLinks, scenarioFile, startProgramWithWindows, startServiceAndBrowser } from "./harness.mjs";

const ARTEFACTS = join(dirname(fileURLToPath(import.meta.url)), "..", "build", "e2e-artefacts", "operator-window");

// --- a small draw: one class of each kind, nodes "<pool>-<i>" with children 2i and 2i+1 ----------

const CREATED = "2025-03-01T09:00:00";

function eventClass(id, name, type, category = "single") {
  return {
    id, event_id: 1, name, type_: type, category, sub_category: "senior", botb: false, checksum: `c${id}`,
    drawn_at: CREATED, referchange_mode: "multiple", downloaded_at: CREATED, tournament_system: "referchange",
  };
}

const NODES = [1, 2, 3, 4, 5, 6, 7];

function kumitePool(classId) {
  return {
    id: "kp", event_class_id: classId, pool: 0, finalized: false, checksum: "ck",
    brackets: NODES.map((i) => ({
      ...poolOfFourLinks("kp", i), kumite_tournament_id: "kp", status: null, c1: null, c2: null, score: null,
      athlete_id: i >= 4 ? 100 + i : null, athlete_name: i >= 4 ? `Athlete ${i}` : null, athlete_nickname: null,
      athlete_school: i >= 4 ? "Dojo" : null, athlete_contingent: i >= 4 ? "North" : null, vr_status: false,
    })),
  };
}

function kataPool(classId) {
  return {
    id: "tp", event_class_id: classId, pool: 0, finalized: false, checksum: "ck",
    brackets: NODES.map((i) => ({
      ...poolOfFourLinks("tp", i), kata_tournament_id: "tp", kata: null, status: null, total_score: null, type_: "athlete",
      athlete_id: i >= 4 ? 200 + i : null, athlete_name: i >= 4 ? `Performer ${i}` : null, athlete_nickname: null,
      athlete_school: i >= 4 ? "Dojo" : null, athlete_contingent: i >= 4 ? "South" : null, contingent_team_id: null,
      scoring_mode: "number", scores: [], team: null,
    })),
  };
}

function team(id, classId) {
  return {
    id, contingent_id: id + 100, name: `Team ${id}`, contingent_name: "Contingent", event_class_id: classId,
    members: [1, 2, 3].map((k) => ({
      id: id * 10 + k, athlete_id: 1000 * id + k, athlete_name: `Member ${id * 10 + k}`, athlete_nickname: "",
      athlete_school: "School", performs: false, team_id: id,
    })),
  };
}

function groupPool(classId, teams) {
  return {
    id: "gp", event_class_id: classId, pool: 0, finalized: false, checksum: "ck",
    brackets: NODES.map((i) => ({
      ...poolOfFourLinks("gp", i), team_id: i >= 4 ? teams[i - 4].id : null, kumite_tournament_id: "gp", status: null, score: null,
      created_at: CREATED, updated_at: CREATED, vr_status: false, team: null, matches: [],
    })),
  };
}

async function seedDraw(program) {
  const invoke = (command, args) => program.bridge(`/__bridge/invoke/${command}`, args);
  const classes = [eventClass(10, "Kumite U21", "kumite"), eventClass(20, "Team Kumite", "kumite", "team"), eventClass(30, "Kata Open", "kata")];
  await invoke("save_event", {
    event: { id: 1, name: "Open", tournament_system: "referchange", game_rule: "2023", created_at: CREATED, updated_at: null },
    eventClasses: classes,
  });
  const teams = [1, 2, 3, 4].map((id) => team(id, 20));
  const draws = [
    [classes[0], "Kumite", [kumitePool(10)], null],
    [classes[1], "KumiteGroup", [groupPool(20, teams)], teams],
    [classes[2], "Kata", [kataPool(30)], null],
  ];
  for (const [event_class, type, pools, teamList] of draws) {
    await invoke("save_event_class_brackets", { data: { event_class, data: { type, data: pools }, teams: teamList, medals: [] }, overwrite: true });
  }
}

// --- helpers -------------------------------------------------------------------------------------

const plugin = (name) => `/__bridge/invoke/${encodeURIComponent(`plugin:${name}`)}`;

async function openController(program, windows, type, bracket) {
  await program.bridge(plugin("webview|create_webview_window"), {
    options: { label: "controller", url: `/controller?type=${type}&bracket=${bracket}`, title: "Operator", maximized: true },
  });
  return windows.window("controller");
}

const FIRST_LOAD_MS = 30_000;

const heading = (page) => page.getByRole("heading", { level: 3 });
const timerText = (page) => page.getByLabel("Match timer").getByLabel("Timer", { exact: true }).innerText();
const timerState = (page) => page.evaluate(() => {
  const { remainingTime, end, startTime } = window.quorvanelStores.timerPanel.getState();
  return { remainingTime, end, startTime };
});
const savedTimes = async (program) =>
  Object.fromEntries(Object.entries(await program.bridge("/__bridge/web-storage/load")).filter(([key]) => key.startsWith("time-")));

async function screenshot(page, name) {
  mkdirSync(ARTEFACTS, { recursive: true });
  await page.screenshot({ path: join(ARTEFACTS, `${name}.png`), fullPage: true });
}

/** Listens to the venue stream as a stream page does: connected, then asking for the panel once. */
async function followStream() {
  const stream = await followEventStream("http://127.0.0.1:8080/stream/sse");
  await fetch("http://127.0.0.1:8080/stream", { method: "PUT" });
  await eventually(() => stream.messages.some((m) => m.includes("SetPanelMeta")), "the stream does not answer its request");
  return stream;
}

/** What a frame of the operator window shows: its header, its title and the aka side's name and score. */
function sampleFrames(page) {
  return page.evaluate(() => {
    window.sampledFrames = [];
    const text = (selector) => document.querySelector(selector)?.textContent ?? null;
    const sample = () => {
      window.sampledFrames.push({
        header: document.querySelector("header") !== null,
        title: text("h3"),
        name: text('[aria-label="aka athlete"]'),
        score: text('[aria-label="aka score"]'),
      });
      window.sampling = requestAnimationFrame(sample);
    };
    window.sampling = requestAnimationFrame(sample);
  });
}

const sampledFrames = (page) =>
  page.evaluate(() => {
    cancelAnimationFrame(window.sampling);
    return window.sampledFrames;
  });

scenarioFile(import.meta.url, "the operator window", () => {
  // The venue server reads the stream pages from view/ in the working folder, as in the product.
  process.chdir(join(dirname(fileURLToPath(import.meta.url)), ".."));
  let stage;
  let service;
  let folders;
  let program;
  let windows;

  const start = async () => {
    ({ program, windows } = await startProgramWithWindows(stage, FIRST_LOAD_MS));
    await windows.main.waitForFunction(() => window.quorvanelStores !== undefined);
  };
  const stop = async () => {
    await windows?.close();
    assert.equal(await program?.stop(), 0, "the program stops cleanly");
    program = undefined;
  };

  before(async () => {
    stage = await startServiceAndBrowser();
    ({ service, folders } = stage);
    await start();
    await seedDraw(program);
  });

  after(async () => {
    if (program) await stop();
    await stage?.close();
  });

  describe("the match timer", () => {
    let kept;

    test("a paused, restarted timer keeps its time left when the operator window closes", async () => {
      const page = await openController(program, windows, "kumite", "kp-2");
      await eventually(async () => (await heading(page).innerText()) === "Kumite U21 - Pool 1 - Match 1", "the match title");
      assert.equal(await timerText(page), "03:00.0");

      await page.getByRole("button", { name: "Start timer" }).click();
      await eventually(async () => (await timerText(page)) <= "02:59.0", "the timer does not run");
      await page.getByRole("button", { name: "Pause timer" }).click();
      const paused = await timerState(page);
      assert.equal(paused.end, null);
      assert.ok(paused.remainingTime < 180_000 && paused.remainingTime > 170_000, `paused at ${paused.remainingTime}`);
      assert.equal(await page.locator('input[aria-label="Timer preset"]').isDisabled(), false, "a standing timer offers its presets");

      await page.getByRole("button", { name: "Start timer" }).click();
      assert.equal(await page.locator('input[aria-label="Timer preset"]').isDisabled(), true, "the presets wait for a reset");
      await eventually(async () => Number((await savedTimes(program))["time-kumite-kp-2"]) < paused.remainingTime, "the ticks are not saved");
      await screenshot(page, "operator-kumite-running");

      await program.bridge(plugin("window|close"), { label: "controller" });
      await eventually(async () => !(await program.bridge(plugin("window|get_all_windows"))).includes("controller"), "the window stays");
      kept = Number((await savedTimes(program))["time-kumite-kp-2"]);
      assert.ok(kept < paused.remainingTime && kept > 170_000, `kept ${kept}`);
      const timer = await program.bridge("/__bridge/store/load", { store: "timerPanel" });
      assert.deepEqual([timer.end, timer.remainingTime], [null, kept], "the close stopped the timer where it kept it");
    });

    test("after a restart the match stands at its kept time, a team match at its preset, and a reset forgets it", async () => {
      await stop();
      await start();
      const page = await openController(program, windows, "kumite", "kp-2");
      await eventually(async () => (await timerState(page)).remainingTime === kept, "the kept time is not stood");
      const shown = await timerText(page);
      assert.equal(shown.slice(0, 5), `0${Math.floor(kept / 60_000)}:${String(Math.floor((kept % 60_000) / 1000)).padStart(2, "0")}`);

      await program.bridge(plugin("event|emit"), { event: "open-bracket", payload: { bracket: "gp-2", type: "kumite_group" } });
      await eventually(async () => (await heading(page).innerText()) === "Team Kumite - Pool 1 - Match 1", "the team match");
      assert.deepEqual(await timerState(page), { remainingTime: 180_000, end: null, startTime: 180_000 });

      await program.bridge(plugin("event|emit"), { event: "open-bracket", payload: { bracket: "kp-2", type: "kumite" } });
      await eventually(async () => (await timerState(page)).remainingTime === kept, "back on the kumite match");
      await page.getByRole("button", { name: "Reset timer" }).click();
      await page.getByRole("button", { name: "Reset", exact: true }).click();
      await eventually(async () => (await timerText(page)) === "03:00.0", "the reset");
      await eventually(async () => !("time-kumite-kp-2" in (await savedTimes(program))), "the reset left the kept time");
    });
  });

  describe("the scoreboard window and the match moves", () => {
    const windowsOpen = () => program.bridge(plugin("window|get_all_windows"));
    const fullScreen = (label) => program.bridge(plugin("window|is_fullscreen"), { label });

    test("Open Panel opens one scoreboard with the logo only, until Show Panel", async () => {
      const page = await windows.window("controller");
      await page.getByRole("button", { name: "Open Panel" }).click();
      const panel = await windows.window("panel");
      await page.getByRole("button", { name: "Close Panel" }).waitFor();
      await panel.waitForFunction(() => window.quorvanelStores !== undefined);
      await eventually(() => panel.evaluate(() => window.quorvanelStores.panelWindow.getState().type === "kumite"), "the scoreboard's layout");
      assert.equal(await panel.evaluate(() => window.quorvanelStores.showPanel.getState().show), false);
      assert.equal((await windowsOpen()).filter((label) => label === "panel").length, 1);

      await page.getByRole("button", { name: "Show Panel" }).click();
      await eventually(() => panel.evaluate(() => window.quorvanelStores.showPanel.getState().show), "the match is not shown");
      await page.getByRole("button", { name: "Hide Panel" }).waitFor();
      await screenshot(page, "operator-dual-display");
    });

    test("full screen: the button and Ctrl+Alt+F in the scoreboard switch its own, Ctrl+Alt+F in the operator window does nothing", async () => {
      const page = await windows.window("controller");
      await page.getByRole("heading", { level: 3 }).click();
      await page.keyboard.press("Control+Alt+KeyF");
      await page.getByRole("button", { name: "Toggle Fullscreen" }).hover();
      await page.getByText("You can press CTRL + ALT + F to toggle fullscreen after you click the panel window.").waitFor();
      assert.equal(await fullScreen("controller"), false);
      assert.equal(await fullScreen("panel"), false);

      await page.getByRole("button", { name: "Toggle Fullscreen" }).click();
      await eventually(() => fullScreen("panel"), "the scoreboard is not full screen");
      assert.equal(await fullScreen("controller"), false);

      // In the scoreboard's own page the keys switch its full screen.
      const panel = await windows.window("panel");
      await panel.locator("body").click();
      await panel.keyboard.press("Control+Alt+KeyF");
      await eventually(async () => !(await fullScreen("panel")), "Ctrl+Alt+F in the scoreboard did not leave full screen");
      await panel.keyboard.press("Control+Alt+KeyF");
      await eventually(() => fullScreen("panel"), "Ctrl+Alt+F in the scoreboard did not ask for full screen");
      assert.equal(await fullScreen("controller"), false);
    });

    test("closing the scoreboard's page turns the button back to Open Panel", async () => {
      const page = await windows.window("controller");
      await (await windows.window("panel")).close();
      // The shell counts a page gone when its event stream has been closed for three seconds.
      await page.getByRole("button", { name: "Open Panel" }).waitFor({ timeout: 10_000 });
      assert.equal(await page.evaluate(() => window.quorvanelStores.panelWindow.getState().opened), false);
      assert.ok(!(await windowsOpen()).includes("panel"));
      await eventually(() => !windows.pages.has("panel"), "the closed page is still counted");
    });

    test("open-bracket retitles the open window; the empty sides and the chevrons lead to the neighbours", async () => {
      const page = await windows.window("controller");
      await program.bridge(plugin("event|emit"), { event: "open-bracket", payload: { bracket: "kp-1", type: "kumite" } });
      await eventually(async () => (await heading(page).innerText()) === "Kumite U21 - Pool 1 - Match 3", "not retitled");
      assert.match(page.url(), /bracket=kp-2/, "the address keeps the first match");
      await page.getByText("One of the side is not filled yet. You might had accidentally skipped a match.").waitFor();
      await page.getByRole("button", { name: "Go to AO's match" }).waitFor();
      assert.equal(await page.getByRole("button", { name: "Next match" }).count(), 0, "the final has no next match");
      await screenshot(page, "operator-empty-sides");

      await page.getByRole("button", { name: "Go to AKA's match" }).click();
      await eventually(async () => (await heading(page).innerText()) === "Kumite U21 - Pool 1 - Match 1", "not on the aka side's match");
      assert.equal(await page.getByRole("button", { name: "Previous match" }).count(), 0, "the first match has no previous one");
      await page.getByRole("button", { name: "Next match" }).click();
      await eventually(async () => (await heading(page).innerText()) === "Kumite U21 - Pool 1 - Match 2", "the chevron");
      await page.getByRole("button", { name: "Start Rest Timer" }).waitFor();

      await program.bridge(plugin("event|emit"), { event: "open-bracket", payload: { bracket: "tp-3", type: "kata" } });
      await eventually(async () => (await heading(page).innerText()) === "Kata Open - Pool 1 - Match 2", "the kata match");
      await page.getByRole("button", { name: "Start Walk Timer" }).waitFor();
      await screenshot(page, "operator-kata");
    });
  });

  describe("the network panel", () => {
    test("the tatami name reaches the scoreboard, its file and the venue stream once", async () => {
      const page = await windows.window("controller");
      await page.getByRole("button", { name: "Open Panel" }).click();
      const panel = await windows.window("panel");
      await panel.waitForFunction(() => window.quorvanelStores !== undefined);

      await page.getByRole("button", { name: "Network Panel" }).click();
      const input = page.getByLabel("Tatami Name");
      await input.waitFor();
      const stream = await followStream();
      try {
        const before = stream.messages.length;
        await input.fill("");
        await input.pressSequentially("Tatami 3", { delay: 20 });
        const typed = Date.now();
        await eventually(() => panel.evaluate(() => window.quorvanelStores.panelMeta.getState().tatami === "Tatami 3"), "not on the scoreboard", 1000);
        const file = join(folders.documents, "Quorvanel", "stores", "panelMeta.json");
        await eventually(() => existsSync(file) && JSON.parse(readFileSync(file, "utf8")).tatami === "Tatami 3", "not in the store file", 1000);
        assert.ok(Date.now() - typed < 1000);
        await eventually(() => stream.messages.slice(before).some((m) => m.includes("Tatami 3")), "not on the stream", 1000);
        await page.waitForTimeout(400); // a second message would follow within the debounce
        const metas = stream.messages.slice(before).filter((m) => m.includes("SetPanelMeta"));
        assert.equal(metas.length, 1, metas.join("\n"));
        assert.match(metas[0], /"tatami":"Tatami 3"/);
      } finally {
        stream.stop();
      }
    });

    test("a jury QR code decodes to the jury's address with this run's key", async () => {
      const page = await windows.window("controller");
      const ip = await page.evaluate(() => window.quorvanelStores.panelConfig.getState().ip);
      assert.ok(ip, "no address was chosen");
      const key = await program.bridge("/__bridge/invoke/get_jury_key", { jury: 3 });
      await page.getByLabel("7 Juries").check();
      await eventually(async () => (await page.getByLabel(/^Jury \d QR code$/).count()) === 7, "seven codes");
      await page.getByLabel("5 Juries").check();
      await eventually(async () => (await page.getByLabel(/^Jury \d QR code$/).count()) === 5, "five codes");

      // The canvas's own pixels, not a screenshot: a screenshot waits for the dialog to stand still
      // on screen, which says nothing about the code drawn.
      const drawn = await page.getByLabel("Jury 3 QR code", { exact: true }).evaluate((canvas) => canvas.toDataURL("image/png"));
      const png = PNG.sync.read(Buffer.from(drawn.split(",")[1], "base64"));
      const decoded = jsQR(new Uint8ClampedArray(png.data), png.width, png.height);
      assert.equal(decoded?.data, `http://${ip}:8080/jury?jury=3&key=${key}`);
      await page.getByText(`http://${ip}:8080/stream?style=1`).waitFor();
      await screenshot(page, "network-panel");
    });
  });

  describe("switching matches", () => {
    const emitOpen = (bracket, type) => program.bridge(plugin("event|emit"), { event: "open-bracket", payload: { bracket, type } });
    const titled = (page, title) => page.waitForFunction((title) => document.querySelector("h3")?.textContent === title, title);

    test("twenty switches between two matches: every frame shows a whole match, the old or the new", async () => {
      const page = await windows.window("controller");
      await page.keyboard.press("Escape"); // the network panel
      // The page in front: a page behind another gets its frames about once a second.
      await page.bringToFront();
      // Match 1 stands 3 to 0, match 2 at 0: a frame pairing one's names with the other's score shows.
      await program.bridge("/__bridge/invoke/add_score", { bracketId: "kp-4", score: "ippon", time: 0 });
      await emitOpen("kp-3", "kumite");
      await titled(page, "Kumite U21 - Pool 1 - Match 2");
      const matches = {
        "Kumite U21 - Pool 1 - Match 1": { name: "Athlete 4", score: "3" },
        "Kumite U21 - Pool 1 - Match 2": { name: "Athlete 6", score: "0" },
      };
      await sampleFrames(page);
      for (let i = 0; i < 20; i += 1) {
        const toFirst = i % 2 === 0;
        const title = `Kumite U21 - Pool 1 - Match ${toFirst ? 1 : 2}`;
        await page.locator(`[aria-label="${toFirst ? "Previous match" : "Next match"}"]`).click();
        // Looked for in the page itself: a query of the accessibility tree outlasts a switch.
        await page.waitForFunction(
          ([title, score]) => document.querySelector("h3")?.textContent === title && document.querySelector('[aria-label="aka score"]')?.textContent === score,
          [title, matches[title].score],
        );
      }
      const frames = await sampledFrames(page);
      const whole = (frame) => {
        const match = matches[frame.title];
        return frame.header && match !== undefined && (frame.name ?? "").includes(match.name) && frame.score === match.score;
      };
      const broken = frames.filter((frame) => !whole(frame));
      assert.ok(frames.length >= 20, `only ${frames.length} frames were sampled`);
      assert.deepEqual(broken.slice(0, 3), [], `${broken.length} of ${frames.length} frames showed no whole match`);
    });

    test("while the next match is read the window keeps the one it has, with its header", async () => {
      const page = await windows.window("controller");
      await page.setViewportSize({ width: 1366, height: 768 });
      // The read held back, as a slow answer would be: the middle of the switch stands still.
      let release;
      const held = new Promise((resolve) => (release = resolve));
      await page.route("**/__bridge/invoke/get_kumite_bracket_information", async (route) => {
        await held;
        await route.continue();
      });
      try {
        await page.locator('[aria-label="Previous match"]').click();
        await page.waitForTimeout(300);
        assert.equal(await heading(page).innerText(), "Kumite U21 - Pool 1 - Match 2", "the old match left before the next was read");
        assert.equal(await page.locator("header").count(), 1);
        await screenshot(page, "switch-before");
        release();
        await titled(page, "Kumite U21 - Pool 1 - Match 1");
        await screenshot(page, "switch-after");
      } finally {
        release();
        await page.unroute("**/__bridge/invoke/get_kumite_bracket_information");
        await page.setViewportSize({ width: 1920, height: 1080 });
      }
    });

    test("a switch between kumite matches leaves nothing of the last one open or focused", async () => {
      const page = await windows.window("controller");
      await titled(page, "Kumite U21 - Pool 1 - Match 1");
      const openDropdowns = () => page.evaluate(() => document.querySelectorAll(".mantine-Popover-dropdown").length);
      const cases = [
        ["the athlete's pop-over", () => page.locator('[aria-label="aka athlete"]').click()],
        ["the timer's reset question", () => page.locator('[aria-label="Reset timer"]').click()],
        ["the score history", () => page.getByRole("button", { name: "Score History" }).click()],
      ];
      for (const [index, [what, open]] of cases.entries()) {
        await open();
        await eventually(async () => (await openDropdowns()) + (await page.getByRole("dialog").count()) > 0, `${what} did not open`);
        const [bracket, title] = index % 2 === 0 ? ["kp-3", "Match 2"] : ["kp-2", "Match 1"];
        await emitOpen(bracket, "kumite");
        await titled(page, `Kumite U21 - Pool 1 - ${title}`);
        await eventually(async () => (await openDropdowns()) + (await page.getByRole("dialog").count()) === 0, `${what} stays open over the next match`);
      }
      // A key pressed after the switch must not press a button of the match before.
      await page.locator('[aria-label="aka card"]').getByRole("button", { name: "Ippon" }).focus();
      await emitOpen("kp-2", "kumite");
      await titled(page, "Kumite U21 - Pool 1 - Match 1");
      assert.equal(await page.evaluate(() => document.activeElement?.closest('[aria-label="aka card"]') === null), true, "the last match's button keeps the focus");
    });

    test("the stream overlay follows a team match: its heading alone, then the active bout's two members", async () => {
      const page = await windows.window("controller");
      await emitOpen("kp-2", "kumite");
      await titled(page, "Kumite U21 - Pool 1 - Match 1");
      const overlay = await stage.browser.newPage();
      try {
        await overlay.setViewportSize({ width: 1366, height: 768 });
        overlay.setDefaultTimeout(5000);
        await overlay.goto("http://127.0.0.1:8080/stream");
        await overlay.getByTestId("name-aka").filter({ hasText: "Athlete 4" }).waitFor();
        await page.bringToFront();
        const shown = () => overlay.locator("#root").innerText();

        await emitOpen("gp-2", "kumite_group");
        await titled(page, "Team Kumite - Pool 1 - Match 1");
        await eventually(async () => (await shown()).includes("Team Kumite"), "the overlay never showed the team match's heading");
        await overlay.waitForTimeout(300); // room for a late message of the match before
        const teamHeading = await shown();
        assert.ok(!/Athlete [45]/.test(teamHeading), `the overlay shows the individual match over the team match: ${teamHeading}`);
        assert.equal(await overlay.getByTestId("timer").isVisible(), false, "a team match without a bout shows no timer");

        const card = page.getByLabel("New bout");
        for (const [side, name] of [["aka", "Member 11"], ["ao", "Member 21"]]) {
          await card.getByLabel(`${side} athlete`).click();
          await page.getByRole("option", { name, exact: true }).click();
        }
        await card.getByRole("button", { name: "Add Bout" }).click();
        await page.getByLabel("Bout 1", { exact: true }).getByRole("button", { name: "Activate" }).click();
        await page.getByLabel("aka card").getByRole("button", { name: "Waza-ari" }).click();
        await overlay.getByTestId("name-aka").filter({ hasText: "Member 11" }).waitFor();
        await overlay.getByTestId("name-ao").filter({ hasText: "Member 21" }).waitFor();
        await eventually(async () => (await overlay.getByTestId("score-aka").innerText()) === "2", "the bout's point is not on the overlay");
        assert.equal(await overlay.getByTestId("club-aka").innerText(), "Contingent (Team 1)");
        assert.equal(await overlay.getByTestId("timer").isVisible(), true);
        mkdirSync(ARTEFACTS, { recursive: true });
        await overlay.screenshot({ path: join(ARTEFACTS, "stream-team-bout.png") });

        await page.getByRole("button", { name: "Back to Group View" }).click();
        await overlay.getByTestId("name-aka").waitFor({ state: "detached" });
      } finally {
        await overlay.close();
      }
    });
  });
});
