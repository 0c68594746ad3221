// The start window in Debian's Chromium against the headless program and the stand-in service:
// taking an event over, the class list, opening and refreshing a class, the bracket trees (a
// 128-entrant pool with its timings), opening matches in the operator window, and the pushes the
// main layout makes when pools and medals change.
import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { USER, PASSWORD } from "./fake-service.mjs";
import { eventually, scenarioFile, startProgramWithWindows, startServiceAndBrowser } from "./harness.mjs";
import { balancedKumitePool } from "./pools.mjs";

const SCREENS = join(dirname(fileURLToPath(import.meta.url)), "..", "build", "e2e-screens", "start-window");

// ---- the service's side of one event ----

const EVENT_ID = 5;
const serviceClass = (id, name, type, category, sub_category) => ({
  id,
  event_id: EVENT_ID,
  name,
  category,
  sub_category,
  botb: false,
  checksum: `sum-${id}`,
  referchange_mode: "",
  tournament_system: "single_elimination",
  type,
});
const CLASS = {
  1: serviceClass(1, "Kumite Open -67kg", "kumite", "single", "open"),
  2: serviceClass(2, "Kumite Regular -75kg", "kumite", "single", "regular"),
  3: serviceClass(3, "Kata Not Drawn", "kata", "single", "open"),
  4: serviceClass(4, "Old Class", "kata", "single", "open"),
  6: serviceClass(6, "Team Kumite Regular", "kumite", "group", "regular"),
};
const EVENT = {
  id: EVENT_ID,
  name: "Start Window Cup",
  tournament_system: "single_elimination",
  game_rule: "wkf",
  created_at: "2025-03-01T10:30:00+01:00",
  updated_at: null,
  classes: [CLASS[2], CLASS[4]],
};

// Listed beside it without a creation date, which the device cannot store an event without.
const UNDATED = { id: 8, name: "Undated Open", tournament_system: "single_elimination", game_rule: "wkf", updated_at: null, classes: [] };

const athlete = (id) => ({ id, name: `Athlete ${id}`, nickname: `A${id}`, school: { alias: `Dojo ${id}` }, contingent: { name: `Contingent ${id % 7}` } });

/** A balanced tree of `entrants` leaves, athletes numbered from `firstAthlete`. */
const kumitePool = (classId, poolId, pool, entrants, firstAthlete) =>
  balancedKumitePool({ classId, poolId, pool, entrants, athlete: (n) => athlete(firstAthlete + n - 1) });

function teamPool(classId, poolId) {
  const team = (id) => ({
    id,
    event_contingent_id: id * 10,
    name: `Team ${id}`,
    contingent: { name: `Contingent ${id}` },
    athletes: [1, 2, 3].map((n) => ({ ...athlete(id * 100 + n), pivot: { id: id * 100 + n, team_id: id } })),
  });
  const node = (id, team_id, match_num, parent_id, lft_uuid, rgt_uuid) => ({
    id,
    team_id,
    kumite_tournament_id: poolId,
    match_num,
    status: null,
    score: null,
    parent_id,
    lft_uuid,
    rgt_uuid,
    created_at: "2026-01-06T10:00:00.000000Z",
    team: team_id === null ? null : team(team_id),
    matches: [],
  });
  return {
    id: poolId,
    checksum: `c-${poolId}`,
    event_class_id: classId,
    pool: 0,
    finalized: false,
    team_brackets: [node(`${poolId}-m1`, null, 1, null, `${poolId}-a`, `${poolId}-b`), node(`${poolId}-a`, 61, 0, `${poolId}-m1`, null, null), node(`${poolId}-b`, 62, 0, `${poolId}-m1`, null, null)],
  };
}

const POOLS = {
  1: [kumitePool(1, "p1-nine", 0, 5, 1000), kumitePool(1, "p1-big", 1, 128, 2000)],
  2: [kumitePool(2, "p2-a", 0, 2, 3000), kumitePool(2, "p2-b", 1, 2, 3100)],
  6: [teamPool(6, "p6")],
};

const json = (status, body) => ({ status, body: JSON.stringify(body), headers: { "Content-Type": "application/json" } });

function serveTheEvent(service, classesOnService) {
  service.answer("GET /events", () => json(200, [EVENT, UNDATED]));
  service.answer("GET /events/:event", () => json(200, { ...EVENT, classes: classesOnService.map((id) => CLASS[id]) }));
  service.answer("GET /event-classes/:class", ({ params }) => {
    const found = CLASS[params.class];
    if (!found) return json(404, { message: "Not Found" });
    return json(200, { ...found, drawn_at: "2026-01-06T10:00:00.000000Z", drawn: params.class !== "3" });
  });
  service.answer("GET /events/:event/matches-result", () => json(200, { medals: [] }));
  service.answer("GET /event-classes/:class/tournaments", ({ params }) => json(200, POOLS[params.class] ?? []));
}

// ---- the page's side ----

const PICTURES = /^\/(athletes|contingents|events\/\d+\/thumbnail)/;
/** What the service was asked, pictures aside, as "METHOD /path?query". */
const asked = (service) =>
  service.requests.filter((r) => !PICTURES.test(r.path)).map((r) => `${r.method} ${r.path}${r.rawQuery ? `?${r.rawQuery}` : ""}`);

/** The service requests a page starts, in the order it starts them (arrival order may differ). */
function sentByPage(page) {
  const sent = [];
  page.on("request", (request) => {
    if (!request.url().endsWith("/__bridge/invoke/plugin%3Ahttp%7Cfetch")) return;
    const { method, url } = JSON.parse(request.postData()).request;
    const address = new URL(url);
    if (!PICTURES.test(address.pathname)) sent.push(`${method} ${address.pathname}`);
  });
  return sent;
}

/** The arguments of each call of one native command the page makes. */
function commandCalls(page, command) {
  const calls = [];
  page.on("request", (request) => {
    if (request.url().endsWith(`/__bridge/invoke/${command}`)) calls.push(JSON.parse(request.postData()));
  });
  return calls;
}

const pathOf = (page) => new URL(page.url()).pathname;
const screenshot = (page, name) => page.screenshot({ path: join(SCREENS, `${name}.png`), fullPage: false });
const classRow = (page, id) => page.getByRole("button", { name: CLASS[id].name });
const nodeText = (page, id) => page.locator(`[data-node="${id}"]`).innerText();

function scenarios() {
  let stage;
  let service;
  let folders;
  let program;
  let windows;
  let main;
  let sent;
  const timings = {};

  before(async () => {
    mkdirSync(SCREENS, { recursive: true });
    stage = await startServiceAndBrowser();
    ({ service, folders } = stage);
    serveTheEvent(service, [1, 2, 3]);
    ({ program, windows } = await startProgramWithWindows(stage, 20_000));
    main = windows.main;
    await main.setViewportSize({ width: 1600, height: 1000 });
    sent = sentByPage(main);
  });

  after(async () => {
    await windows?.close();
    await program?.stop();
    await stage?.close();
  });

  describe("taking an event over", () => {
    test("signed out, the home screen has no events and asks for a sign-in; signing in lists the service's event", async () => {
      await main.getByRole("heading", { name: "Application Events" }).waitFor();
      await main.getByText("No events found").waitFor();
      await main.getByRole("heading", { name: "Login" }).waitFor();
      await main.getByLabel("Email").fill(USER.email);
      await main.getByLabel("Password", { exact: true }).fill(PASSWORD);
      await main.getByRole("button", { name: "Login" }).click();
      await main.getByRole("button", { name: EVENT.name }).waitFor();
      await screenshot(main, "home");
    });

    test("the card of an event without a creation date stores nothing and says why in a notification", async () => {
      const saves = commandCalls(main, "save_event");
      await main.getByRole("button", { name: UNDATED.name }).click();
      await main.getByText("This event cannot be taken over: the service gave it no creation date.").waitFor();
      await main.waitForTimeout(400); // the notice has slid in
      await screenshot(main, "undated-event");
      assert.equal(pathOf(main), "/");
      assert.equal(saves.length, 0);
      assert.deepEqual(await program.bridge("/__bridge/invoke/get_events"), []);
      await main.getByRole("button", { name: EVENT.name }).waitFor();
    });

    test("a server card stores the event with local-form dates and opens its event screen", async () => {
      const saves = commandCalls(main, "save_event");
      await main.getByRole("button", { name: EVENT.name }).click();
      await eventually(() => pathOf(main) === `/${EVENT_ID}`, "the event screen did not open");
      await main.getByRole("button", { name: "Refresh List" }).waitFor();
      assert.equal(saves.length, 1);
      assert.deepEqual(saves[0].event, { id: 5, name: EVENT.name, tournament_system: "single_elimination", game_rule: "wkf", created_at: "2025-03-01T09:30:00.000", updated_at: null });
      assert.deepEqual(saves[0].eventClasses.map((c) => [c.id, c.type_]), [[2, "kumite"], [4, "kata"]]);
      await classRow(main, 4).waitFor();
      await screenshot(main, "event");
    });

    test("Refresh List with classes 1, 2, 3 on the service and 2, 4 on the device leaves 1, 2, 3", async () => {
      const syncs = commandCalls(main, "sync_event_classes");
      await main.getByRole("button", { name: "Refresh List" }).click();
      await classRow(main, 1).waitFor();
      await classRow(main, 4).waitFor({ state: "detached" });
      assert.deepEqual(syncs.map((s) => [s.eventId, s.eventClassesToAdd.map((c) => c.id), s.eventClassesToDelete]), [[5, [1, 3], [4]]]);
      for (const id of [1, 2, 3]) assert.equal(await classRow(main, id).count(), 1);
    });

    test("a class the service has not drawn shows Class Not Drawn Yet after one request and stays", async () => {
      service.clear();
      await classRow(main, 3).click();
      await main.getByRole("dialog", { name: "Class Not Drawn Yet" }).waitFor();
      assert.deepEqual(asked(service), ["GET /event-classes/3"]);
      assert.equal(pathOf(main), `/${EVENT_ID}`);
      await screenshot(main, "not-drawn");
      await main.keyboard.press("Escape");
      await main.getByRole("dialog").waitFor({ state: "detached" });
    });
  });

  describe("a kumite class", () => {
    test("opening it downloads the class, its results and its pools in order, and shows the pools' tabs", async () => {
      service.clear();
      await classRow(main, 1).click();
      // The first class opened also loads the class screen's code, which the debug build serves slowly.
      await main.getByText("Choose Pool").waitFor({ timeout: 20000 });
      assert.equal(pathOf(main), `/${EVENT_ID}/1`);
      assert.deepEqual(asked(service), [
        "GET /event-classes/1",
        "GET /events/5/matches-result?event_class_id=1",
        "GET /event-classes/1/tournaments?flatTree=1&withBrackets=1",
      ]);
      const tabs = await main.getByRole("tab").allInnerTexts();
      assert.deepEqual(tabs, ["Pool 1", "Pool 2", "Medals"]);
    });

    test("a 9-node pool draws 4 columns, its bye in the second column behind empty slots", async () => {
      await main.getByRole("tab", { name: "Pool 1" }).click();
      await main.locator('[data-bracket="p1-nine"] [data-node]').nth(8).waitFor();
      const columns = await main.locator('[data-bracket="p1-nine"] [data-column]').evaluateAll((list) =>
        list.map((column) => [...column.children].map((slot) => slot.querySelector("[data-node]")?.getAttribute("data-node") ?? null)),
      );
      assert.deepEqual(columns, [
        ["p1-nine-e1", "p1-nine-e2", null, null, null, null, null, null],
        ["p1-nine-m3", "p1-nine-e3", "p1-nine-e4", "p1-nine-e5"],
        ["p1-nine-m2", "p1-nine-m4"],
        ["p1-nine-m1"],
      ]);
      await screenshot(main, "pool-nine");
    });

    test("Medals shows No Winners Yet", async () => {
      await main.getByRole("tab", { name: "Medals" }).click();
      await main.getByText("No Winners Yet").waitFor();
      await screenshot(main, "medals");
    });

    test("going back and opening the class again asks the service nothing", async () => {
      service.clear();
      await main.getByRole("link", { name: "Back to select classes" }).click();
      await classRow(main, 1).getByLabel("downloaded", { exact: true }).waitFor();
      await classRow(main, 1).click();
      await main.getByText("Choose Pool").waitFor();
      assert.deepEqual(asked(service), []);
    });

    test("Refresh downloads the class again and leaves a backup of the database", async () => {
      service.clear();
      await main.getByRole("button", { name: "Refresh", exact: true }).click();
      await main.getByRole("button", { name: "Refresh Data" }).click();
      await main.getByText("Brackets successfully downloaded").waitFor();
      assert.deepEqual(asked(service), [
        "GET /event-classes/1",
        "GET /events/5/matches-result?event_class_id=1",
        "GET /event-classes/1/tournaments?flatTree=1&withBrackets=1",
      ]);
      const backups = join(folders.documents, "Quorvanel", "database", "backups");
      assert.ok(existsSync(backups) && readdirSync(backups).length > 0, "no backup in the backups folder");
    });

    test("a 128-entrant pool draws every node, scrolls, and a live update re-renders one node", async (t) => {
      await main.keyboard.press("Escape");
      await main.getByRole("dialog").waitFor({ state: "detached" });
      await main.evaluate(() => {
        // The trees leave their timing marks only while a test asks for them.
        window.quorvanelTimingMarks = true;
        performance.clearMarks();
        const tab = [...document.querySelectorAll('[role="tab"]')].find((element) => element.textContent === "Pool 2");
        performance.mark("pool-chosen");
        tab.click();
      });
      await main.waitForFunction(() => performance.getEntriesByName("bracket-painted").length > 0);
      timings.treePainted = await main.evaluate(() => performance.measure("tree", "pool-chosen", "bracket-painted").duration);
      // The part after the pool's answer arrived: laying out and drawing the 255 nodes.
      timings.treeDrawn = await main.evaluate(() => {
        const read = performance.getEntriesByType("resource").filter((entry) => entry.name.endsWith("/get_kumite_tournament")).at(-1);
        return performance.getEntriesByName("bracket-painted").at(-1).startTime - read.responseEnd;
      });
      assert.equal(await main.locator('[data-bracket="p1-big"] [data-node]').count(), 255);
      const scrolls = await main.locator('[data-bracket="p1-big"]').evaluate((area) => area.scrollWidth > area.clientWidth);
      assert.ok(scrolls, "the tree's area does not scroll sideways");
      await screenshot(main, "pool-128");

      const rendersBefore = await main.evaluate(() => performance.getEntriesByName("bracket-node-render").length);
      await program.bridge("/__bridge/invoke/update_status", { bracketId: "p1-big-e1", status: "winner" });
      await eventually(async () => (await nodeText(main, "p1-big-m7")).includes("Athlete 2000"), "the match node never showed its winner");
      const renders = await main.evaluate(() => performance.getEntriesByName("bracket-node-render").map((mark) => mark.detail));
      assert.deepEqual(renders.slice(rendersBefore), ["p1-big-m7"], "a live update re-rendered more than its node");
      timings.liveUpdate = await main.evaluate(() => {
        const event = performance.getEntriesByName("bracket-node-updated").at(-1);
        const render = performance.getEntriesByName("bracket-node-render").at(-1);
        return render.startTime - event.startTime;
      });
      t.diagnostic(
        `timing: 128-entrant tree from click to painted ${timings.treePainted.toFixed(1)} ms ` +
          `(${timings.treeDrawn.toFixed(1)} ms after the pool's answer); live node update from event to render ${timings.liveUpdate.toFixed(1)} ms`,
      );
    });

    test("a match opens one operator window; a second match is sent to it with open-bracket", async () => {
      await main.locator('[data-node="p1-big-m9"]').click();
      const controller = await windows.window("controller");
      const address = new URL(controller.url());
      assert.equal(`${address.pathname}${address.search}`, "/controller?type=kumite&bracket=p1-big-m9");
      await controller.evaluate(() => {
        const token = /token=([0-9a-f]+)/.exec(location.hash)?.[1] ?? sessionStorage.getItem("bridge-token");
        window.openBrackets = [];
        const events = new EventSource(`/__bridge/events?token=${token}`);
        events.addEventListener("open-bracket", (message) => window.openBrackets.push(JSON.parse(message.data)));
        return new Promise((resolve) => events.addEventListener("open", resolve, { once: true }));
      });
      await main.locator('[data-node="p1-big-m10"]').click();
      await controller.waitForFunction(() => window.openBrackets.length > 0);
      assert.deepEqual(await controller.evaluate(() => window.openBrackets), [{ bracket: "p1-big-m10", type: "kumite" }]);
      const labels = await program.bridge("/__bridge/invoke/plugin%3Awindow%7Cget_all_windows");
      assert.deepEqual(labels.filter((label) => label === "controller"), ["controller"]);
    });
  });

  describe("pushes of pool and medal changes", () => {
    test("a decided pool final updates its node without a reload and sends the pool, then the medals and the upload", async () => {
      await main.getByRole("link", { name: "Back to select classes" }).click();
      await classRow(main, 2).click();
      await main.getByText("Choose Pool").waitFor();
      // The other pool's final first, so this one's decides who meets in the final.
      await program.bridge("/__bridge/invoke/update_status", { bracketId: "p2-b-e1", status: "winner" });
      await main.getByRole("tab", { name: "Pool 1" }).click();
      await main.locator('[data-node="p2-a-m1"]').waitFor();
      await main.evaluate(() => (window.sameDocument = true));
      sent.length = 0;
      await program.bridge("/__bridge/invoke/update_status", { bracketId: "p2-a-e1", status: "winner" });
      await eventually(async () => (await nodeText(main, "p2-a-m1")).includes("Athlete 3000"), "the final's node never showed its winner");
      assert.equal(await main.evaluate(() => window.sameDocument), true, "the page was loaded again");
      await eventually(() => sent.includes("PUT /event-classes/2/upload"), `no upload after the medals: ${sent}`);
      const pushes = sent.filter((request) => !request.startsWith("GET"));
      const created = pushes.includes("POST /event-classes/2/tournaments");
      assert.deepEqual(pushes, [...(created ? ["POST /event-classes/2/tournaments"] : []), "PUT /event-classes/2/medals", "PUT /event-classes/2/upload"]);
      await eventually(() => service.requestsTo("PUT", "/event-classes/2/upload").length > 0, "the upload never reached the service");
      const upload = service.requestsTo("PUT", "/event-classes/2/upload").at(-1).body;
      assert.equal(upload.event_class_data.id, 2);
      assert.equal(upload.type, "Kumite");
    });

    test("Draw Sub Pools and Draw Final send the new pool's POST before the old pool's DELETE", async () => {
      const drawFinal = async () => {
        await main.getByRole("button", { name: "Draw Sub Pools" }).click();
        await main.getByRole("menuitem", { name: "Draw Final" }).click();
        await main.getByText("Pool drawn").last().waitFor();
      };
      const hadFinal = (await main.getByRole("tab", { name: "Final", exact: true }).count()) > 0;
      if (!hadFinal) await drawFinal();
      await main.getByRole("tab", { name: "Final", exact: true }).waitFor();
      sent.length = 0;
      await drawFinal();
      await eventually(() => sent.some((request) => request.startsWith("DELETE")), `no DELETE after the redraw: ${sent}`);
      const pushes = sent.filter((request) => request.startsWith("POST") || request.startsWith("DELETE"));
      assert.equal(pushes.length, 2, String(pushes));
      assert.equal(pushes[0], "POST /event-classes/2/tournaments");
      assert.match(pushes[1], /^DELETE \/kumite-tournaments\/.+/);
    });

    test("a team-kumite class's medals are pushed without the upload", async () => {
      serveTheEvent(service, [1, 2, 3, 6]);
      await main.getByRole("link", { name: "Back to select classes" }).click();
      await main.getByRole("button", { name: "Refresh List" }).click();
      await classRow(main, 6).click();
      await main.getByText("Choose Pool").waitFor();
      const fullData = commandCalls(main, "get_event_class_full_data");
      sent.length = 0;
      await main.getByRole("button", { name: "Recheck Medals" }).click();
      await main.getByText("Medals rechecked successfully").waitFor();
      await eventually(() => sent.includes("PUT /event-classes/6/medals"), `no medal push: ${sent}`);
      // A later class's reaction runs after this one's has started everything it sends.
      await program.bridge("/__bridge/invoke/recheck_medals", { eventClassId: 2 });
      await eventually(() => sent.includes("PUT /event-classes/2/upload"), "the later reaction never ran");
      assert.ok(!sent.includes("PUT /event-classes/6/upload"), "a team-kumite class was uploaded");
      assert.deepEqual(fullData.map((call) => call.eventClassId), [2]);
      await main.getByRole("tab", { name: "Pool 1" }).click();
      await main.locator('[data-node="p6-a"]').waitFor();
      await screenshot(main, "team-pool");
    });
  });
}

scenarioFile(import.meta.url, "the start window against the headless program", () => scenarios(), { figures: /timing/ });
