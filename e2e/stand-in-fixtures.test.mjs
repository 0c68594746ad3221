// The stand-in service's own fixtures, as `node e2e/fake-service.mjs` serves them, through the real
// program: its event is stored and each of its classes downloads and opens (a fixture the program
// refuses fails here). Then "Refresh List" against answers without a usable class list: the refresh
// fails and every stored class, pool, node and score stays.
import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { CLASSES, EVENTS, USER, PASSWORD } from "./fake-service.mjs";
import { eventually, scenarioFile, startProgramWithWindows, startServiceAndBrowser } from "./harness.mjs";

const EVENT = EVENTS[0];
const json = (status, body) => ({ status, body: JSON.stringify(body), headers: { "Content-Type": "application/json" } });
const pathOf = (page) => new URL(page.url()).pathname;

/** The arguments of each call of one native command the page makes. */
function commandCalls(page, command) {
  const calls = [];
  page.on("request", (request) => {
    if (request.url().endsWith(`/__bridge/invoke/${command}`)) calls.push(JSON.parse(request.postData()));
  });
  return calls;
}

function scenarios() {
  let stage;
  let program;
  let windows;
  let main;

  before(async () => {
    stage = await startServiceAndBrowser();
    ({ program, windows } = await startProgramWithWindows(stage, 20_000));
    main = windows.main;
    await main.setViewportSize({ width: 1366, height: 768 });
  });

  after(async () => {
    await windows?.close();
    await program?.stop();
    await stage?.close();
  });

  const invoke = (command, args) => program.bridge(`/__bridge/invoke/${encodeURIComponent(command)}`, args);
  /** Everything stored of the fixture event: its classes, and each class's pools, nodes, scores and medals. */
  const stored = async () => ({
    classes: await invoke("get_event_classes", { eventId: EVENT.id }),
    data: await Promise.all(CLASSES.map((cls) => invoke("get_event_class_full_data", { eventClassId: cls.id }))),
    // The decided match with its sides' score histories.
    match: await invoke("get_kumite_bracket_information", { bracketId: "k-n2" }),
  });

  describe("the stand-in's fixtures", () => {
    test("signing in lists the fixture event, and its card stores it with its classes", async () => {
      const saves = commandCalls(main, "save_event");
      // The first screen waits for the interface's first load, which a busy machine makes slow.
      await main.getByLabel("Email").waitFor({ timeout: 20_000 });
      await main.getByLabel("Email").fill(USER.email);
      await main.getByLabel("Password", { exact: true }).fill(PASSWORD);
      await main.getByRole("button", { name: "Login" }).click();
      await main.getByRole("button", { name: EVENT.name }).click();
      await eventually(() => pathOf(main) === `/${EVENT.id}`, `the event screen did not open (save_event sent ${saves.length} times)`);
      for (const cls of CLASSES) await main.getByRole("button", { name: cls.name }).waitFor();
      const classes = await invoke("get_event_classes", { eventId: EVENT.id });
      assert.deepEqual(classes.map((cls) => cls.id), CLASSES.map((cls) => cls.id));
    });

    for (const cls of CLASSES) {
      test(`the class "${cls.name}" downloads and opens`, async () => {
        const saves = commandCalls(main, "save_event_class_brackets");
        await main.getByRole("button", { name: cls.name }).click();
        // The first class opened also loads the class screen's code, which the debug build serves slowly.
        await main.getByText("Choose Pool").waitFor({ timeout: 20_000 });
        assert.equal(saves.length, 1);
        const record = await invoke("get_event_class", { eventClassId: cls.id });
        assert.ok(record.downloaded_at, "the class was not marked downloaded");
        await main.getByRole("link", { name: "Back to select classes" }).click();
        await main.getByRole("button", { name: "Refresh List" }).waitFor();
      });
    }
  });

  describe("Refresh List against an answer without a usable class list", () => {
    before(async () => {
      // Results worth keeping: a point and a decided match.
      await invoke("add_score", { bracketId: "k-n4", score: "ippon", time: 30000 });
      await invoke("update_status", { bracketId: "k-n4", status: "winner" });
    });

    const answers = [
      ["no classes member", () => json(200, { ...EVENT, classes: undefined })],
      ["classes null", () => json(200, { ...EVENT, classes: null })],
      ["an error body", () => json(200, { message: "Server Error" })],
      ["a class without an id", () => json(200, { ...EVENT, classes: [CLASSES[0], { name: "broken" }] })],
    ];
    for (const [name, answer] of answers) {
      test(`${name}: nothing is synchronised and every class, pool and score stays`, async () => {
        const before = await stored();
        assert.match(JSON.stringify(before.match), /"ippon"/);
        assert.equal(before.data[1].brackets.length, 3);
        const syncs = commandCalls(main, "sync_event_classes");
        stage.service.answer("GET /events/:event", answer);
        const asked = stage.service.requestsTo("GET", `/events/${EVENT.id}`).length;
        const refresh = main.getByRole("button", { name: "Refresh List" });
        await refresh.click();
        await eventually(() => stage.service.requestsTo("GET", `/events/${EVENT.id}`).length > asked, "the service was never asked");
        await eventually(async () => (await refresh.getAttribute("data-loading")) === null, "the refresh never ended");
        assert.deepEqual(syncs, []);
        assert.deepEqual(await stored(), before);
        for (const cls of CLASSES) assert.equal(await main.getByRole("button", { name: cls.name }).count(), 1);
      });
    }
  });

  describe("two quick clicks while no operator window exists", () => {
    test("one window is made, and it ends on the match clicked last", async () => {
      await main.getByRole("button", { name: CLASSES[0].name }).click();
      await main.getByText("Choose Pool").waitFor();
      await main.getByRole("tab").first().click();
      await main.locator('[data-node="k-n3"]').waitFor();
      // The window's creation is held until both clicks are made, so the second comes while none exists.
      const creates = [];
      let release;
      const held = new Promise((resolve) => (release = resolve));
      await main.route("**/__bridge/invoke/plugin%3Awebview%7Ccreate_webview_window", async (route) => {
        creates.push(JSON.parse(route.request().postData()).options.url);
        await held;
        await route.continue();
      });
      await main.locator('[data-node="k-n2"]').click();
      await eventually(() => creates.length === 1, "the first click made no window");
      await main.locator('[data-node="k-n3"]').click();
      release();
      const controller = await windows.window("controller");
      await controller.getByText(/ - Match 2$/).waitFor({ timeout: 15_000 });
      assert.deepEqual(creates, ["/controller?type=kumite&bracket=k-n2"]);
      const labels = await invoke("plugin:window|get_all_windows");
      assert.deepEqual(labels.filter((label) => label === "controller"), ["controller"]);
      await main.unroute("**/__bridge/invoke/plugin%3Awebview%7Ccreate_webview_window");
    });
  });
}

scenarioFile(import.meta.url, "the stand-in's fixtures through the program", () => scenarios());
