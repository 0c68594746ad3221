// A team kumite match in the operator window against the headless program and the stand-in
// service: bouts added and run, the team's bouts won and their pushes, the team decision with the
// pool and medal pushes of the start window, and a deleted bout's followers moving up.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { eventually, scenarioFile, startProgramWithWindows, startServiceAndBrowser } from "./harness.mjs";

const ARTEFACTS = join(dirname(fileURLToPath(import.meta.url)), "..", "build", "e2e-artefacts", "team-kumite-match");
const CLASS_ID = 40;
const CREATED = "2025-03-01T09:00:00";
const UUID7 = /^[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

// Two elimination pools of two teams each, one team match in each: "<pool>-1" with its team nodes
// "<pool>-2" (aka) and "<pool>-3" (ao). Deciding both pools draws the final pool.
const teamOf = (id) => ({
  id, contingent_id: id + 100, name: `T${id}`, contingent_name: `Contingent ${id}`, event_class_id: CLASS_ID,
  members: [1, 2, 3].map((k) => ({
    id: id * 10 + k, athlete_id: 1000 * id + k, athlete_name: `Member ${id * 10 + k}`, athlete_nickname: "",
    athlete_school: `Dojo ${id}`, performs: false, team_id: id,
  })),
});
const TEAMS = [1, 2, 3, 4].map(teamOf);

function pool(id, number, [aka, ao]) {
  const node = (suffix, fields) => ({
    id: `${id}-${suffix}`, kumite_tournament_id: id, status: null, score: null, created_at: CREATED, updated_at: CREATED,
    vr_status: false, team: null, matches: [], ...fields,
  });
  return {
    id, event_class_id: CLASS_ID, pool: number, finalized: false, checksum: "ck",
    brackets: [
      node(1, { team_id: null, match_num: 1, parent_id: null, lft_uuid: `${id}-2`, rgt_uuid: `${id}-3` }),
      node(2, { team_id: aka, match_num: null, parent_id: `${id}-1`, lft_uuid: null, rgt_uuid: null }),
      node(3, { team_id: ao, match_num: null, parent_id: `${id}-1`, lft_uuid: null, rgt_uuid: null }),
    ],
  };
}

async function seedDraw(program) {
  const invoke = (command, args) => program.bridge(`/__bridge/invoke/${command}`, args);
  const event_class = {
    id: CLASS_ID, event_id: 1, name: "Team Kumite", type_: "kumite", category: "group", sub_category: "regular", botb: false,
    checksum: "c40", drawn_at: CREATED, referchange_mode: "multiple", downloaded_at: CREATED, tournament_system: "single_elimination",
  };
  await invoke("save_event", {
    event: { id: 1, name: "Open", tournament_system: "single_elimination", game_rule: "2023", created_at: CREATED, updated_at: null },
    eventClasses: [event_class],
  });
  const data = { type: "KumiteGroup", data: [pool("pa", 0, [1, 2]), pool("pb", 1, [3, 4])] };
  await invoke("save_event_class_brackets", { data: { event_class, data, teams: TEAMS, medals: [] }, overwrite: true });
  // The other pool is decided already, so this match's team decision draws the final.
  await invoke("update_kumite_group_status", { bracketId: "pb-2", status: "winner" });
}

/** Requests started together may arrive in any order: compared as sorted lists. */
const sorted = (pushes) => [...pushes].sort((a, b) => JSON.stringify(a).localeCompare(JSON.stringify(b)));

const plugin = (name) => `/__bridge/invoke/${encodeURIComponent(`plugin:${name}`)}`;
const FIRST_LOAD_MS = 30_000;

async function screenshot(page, name) {
  mkdirSync(ARTEFACTS, { recursive: true });
  await page.screenshot({ path: join(ARTEFACTS, `${name}.png`), fullPage: true });
}

/** The arguments of every call of a command the page makes. */
function commandCalls(page, command) {
  const calls = [];
  page.on("request", (request) => {
    if (request.url().endsWith(`/__bridge/invoke/${command}`)) calls.push(JSON.parse(request.postData()));
  });
  return calls;
}

scenarioFile(import.meta.url, "a team kumite match", () => {
  let stage;
  let service;
  let program;
  let windows;
  let page;

  /** The service's writes since the last clear, as "METHOD path" with their bodies. */
  const writes = () => service.requests.filter((r) => r.method !== "GET").map((r) => ({ to: `${r.method} ${r.path}`, body: r.body }));
  const written = async (count, message) => {
    await eventually(() => writes().length >= count, `${message}: ${JSON.stringify(writes())}`);
    return writes();
  };
  const nativeMatch = () => program.bridge("/__bridge/store/load", { store: "kumiteGroupMatch" });
  const boutCard = (n) => page.getByLabel(`Bout ${n}`, { exact: true });
  const boutHeadings = () => page.getByRole("heading", { level: 5, name: /^Bout \d+$/ }).allInnerTexts();

  async function addBout(aka, ao) {
    const card = page.getByLabel("New bout");
    for (const [side, name] of [["aka", aka], ["ao", ao]]) {
      await card.getByLabel(`${side} athlete`).click();
      await page.getByRole("option", { name, exact: true }).click();
    }
    await card.getByRole("button", { name: "Add Bout" }).click();
  }

  async function confirm(trigger) {
    await trigger.click();
    await page.getByRole("dialog", { name: "Are you sure?" }).getByRole("button", { name: "Yes" }).click();
  }

  before(async () => {
    stage = await startServiceAndBrowser();
    ({ service } = stage);
    ({ program, windows } = await startProgramWithWindows(stage, FIRST_LOAD_MS));
    await windows.main.waitForFunction(() => window.quorvanelStores !== undefined);
    await seedDraw(program);
    await program.bridge(plugin("webview|create_webview_window"), {
      options: { label: "controller", url: `/controller?type=kumite_group&bracket=pa-1`, title: "Operator", maximized: true },
    });
    page = await windows.window("controller");
    await page.setViewportSize({ width: 1920, height: 1080 });
    // The loaded match has reached the native copy: later changes are this window's own.
    await eventually(async () => (await nativeMatch()).bracketId === "pa-1", "the team match never reached the native store");
  });

  after(async () => {
    await windows?.close();
    if (program) assert.equal(await program.stop(), 0, "the program stops cleanly");
    await stage?.close();
  });

  test("bouts are added with ids of their own and posted as the command took them", async () => {
    await page.getByRole("heading", { level: 3, name: "Team Kumite - Pool 1 - Match 1" }).waitFor();
    const newBout = page.getByLabel("New bout");
    assert.equal(await newBout.getByRole("button", { name: "Add Bout" }).isDisabled(), true, "Add Bout waits for both athletes");
    await newBout.getByLabel("aka athlete").click();
    await page.getByRole("option", { name: "Member 11", exact: true }).click();
    assert.equal(await newBout.getByRole("button", { name: "Add Bout" }).isDisabled(), true, "one athlete is not enough");

    const added = commandCalls(page, "add_kumite_group_match");
    service.clear();
    await newBout.getByLabel("ao athlete").click();
    await page.getByRole("option", { name: "Member 21", exact: true }).click();
    await newBout.getByRole("button", { name: "Add Bout" }).click();
    await addBout("Member 12", "Member 22");
    const pushes = await written(2, "both bouts were not posted");
    assert.deepEqual(pushes.map((p) => p.to), ["POST /kumite-group-brackets/pa-1/matches", "POST /kumite-group-brackets/pa-1/matches"]);
    assert.deepEqual(pushes.map((p) => p.body), added.map((call) => call.data), "the service gets what the command took");
    const [first, second] = added.map((call) => call.data);
    for (const id of [first.id, first.lft_side_id, first.rgt_side_id, second.id]) assert.match(id, UUID7);
    assert.deepEqual([first.match_num, second.match_num, first.lft_side.athlete_team_id, first.rgt_side.athlete_team_id], [1, 2, 11, 21]);

    await eventually(async () => (await boutHeadings()).join() === "Bout 1,Bout 2,Bout 3", "the bouts and the new one are not listed");
    const stored = await program.bridge("/__bridge/invoke/get_kumite_group_bracket_information", { bracketId: "pa-1" });
    assert.deepEqual(stored.bracket.matches.map((bout) => [bout.id, bout.match_num]), [[first.id, 1], [second.id, 2]]);
    await screenshot(page, "overview-two-bouts");
  });

  test("bout 1 won by aka and kikken for aka in bout 2 leave the teams 1 to 1", async () => {
    const { matches } = await nativeMatch();
    const [first, second] = matches;
    await page.getByRole("button", { name: "Open Panel" }).click();
    const panel = await windows.window("panel");
    await panel.setViewportSize({ width: 1920, height: 1080 });
    await page.getByRole("button", { name: "Show Panel" }).click();
    service.clear();
    await boutCard(1).getByRole("button", { name: "Activate" }).click();
    await page.getByRole("heading", { name: "Match 1", exact: true }).waitFor();
    await page.getByLabel("aka card").getByRole("button", { name: "Ippon" }).click();
    await eventually(async () => (await page.getByLabel("aka score").innerText()) === "3", "the ippon is not shown");
    await screenshot(page, "bout-screen");
    await panel.getByText("Member 21").waitFor();
    await panel.getByText("IPPON", { exact: true }).waitFor({ state: "hidden" });
    await screenshot(panel, "scoreboard-bout");
    await page.getByLabel("aka card").getByRole("button", { name: "Winner" }).click();
    await page.getByLabel("aka result").getByText("WINNER").waitFor();
    await page.getByRole("button", { name: "Back to Group View" }).click();
    await boutCard(2).getByRole("button", { name: "Activate" }).click();
    await page.getByRole("heading", { name: "Match 2", exact: true }).waitFor();
    await page.getByLabel("aka card").getByRole("button", { name: "Kikken" }).click();
    await page.getByLabel("ao result").getByText("WINNER").waitFor();

    const pushes = await written(5, "the bout pushes did not all arrive");
    const point = pushes.find((p) => p.to.startsWith("POST"));
    const rest = pushes.filter((p) => p !== point);
    assert.equal(point.to, `POST /sides/${first.aka.sideId}/score`);
    assert.deepEqual([Object.keys(point.body), point.body.score, point.body.time], [["scoreId", "score", "time"], "ippon", 180000]);
    assert.deepEqual(sorted(rest), sorted([
      { to: `PUT /sides/${first.aka.sideId}/status`, body: { status: "winner", opponent: first.ao.sideId, opponent_status: "loser" } },
      { to: "PUT /kumite-group-brackets/pa-2/score", body: { score: 1 } },
      { to: `PUT /sides/${second.aka.sideId}/status`, body: { status: "kikken", opponent: second.ao.sideId, opponent_status: "winner" } },
      { to: "PUT /kumite-group-brackets/pa-3/score", body: { score: 1 } },
    ]));

    await page.getByRole("button", { name: "Back to Group View" }).click();
    const shown = async (label) => page.getByLabel(label, { exact: true }).innerText();
    await eventually(async () => (await shown("aka bouts won")) === "1" && (await shown("ao bouts won")) === "1", "the bouts won are not 1 to 1");
    assert.deepEqual([await shown("aka points"), await shown("ao points")], ["3", "0"]);
    const stored = await program.bridge("/__bridge/invoke/get_kumite_group_bracket_information", { bracketId: "pa-1" });
    assert.deepEqual([stored.bracket.aka.score, stored.bracket.ao.score], [1, 1], "the database counts the same bouts");
    assert.equal(await boutCard(1).getByRole("button", { name: "Delete" }).isDisabled(), true, "a decided bout cannot be deleted");
    await screenshot(page, "overview-one-all");
  });

  test("deleting an undecided bout moves the later ones up and counts nothing", async () => {
    const posts = () => service.requestsTo("POST", "/kumite-group-brackets/pa-1/matches").length;
    const postedBefore = posts();
    await addBout("Member 13", "Member 23");
    await addBout("Member 11", "Member 23");
    await eventually(async () => (await boutHeadings()).length === 5, "the third and fourth bouts are not listed");
    // Their posts are on their way: they must not land among the later requests.
    await eventually(() => posts() === postedBefore + 2, "the third and fourth bouts were not posted");
    const fourth = (await nativeMatch()).matches[3];

    // The fourth bout is decided by the penalty h and cancelled again, which gives its count back.
    service.clear();
    await boutCard(4).getByRole("button", { name: "Activate" }).click();
    await page.getByLabel("ao card").getByRole("button", { name: "H", exact: true }).click();
    await page.getByLabel("aka result").getByText("WINNER").waitFor();
    await page.getByRole("button", { name: "Cancel Result" }).click();
    await page.getByRole("dialog").getByRole("button", { name: "Yes" }).click();
    await page.getByLabel("ao card").getByRole("button", { name: "Kikken" }).waitFor();
    const undone = await written(5, "the penalty and its cancellation were not all pushed");
    assert.deepEqual(sorted(undone), sorted([
      { to: `DELETE /matches/${fourth.id}/status`, body: null },
      { to: "PUT /kumite-group-brackets/pa-2/score", body: { score: 1 } },
      { to: "PUT /kumite-group-brackets/pa-2/score", body: { score: 2 } },
      { to: `PUT /sides/${fourth.ao.sideId}/penalty`, body: { penalty: "h" } },
      { to: `PUT /sides/${fourth.ao.sideId}/status`, body: { status: "hansoku", opponent: fourth.aka.sideId, opponent_status: "winner" } },
    ]));
    await page.getByRole("button", { name: "Back to Group View" }).click();

    service.clear();
    await confirm(boutCard(3).getByRole("button", { name: "Delete" }));
    await eventually(async () => (await boutHeadings()).join() === "Bout 1,Bout 2,Bout 3,Bout 4", "the bouts were not renumbered");
    const moved = await boutCard(3).innerText();
    assert.ok(moved.includes("Member 11") && moved.includes("Member 23"), `the fourth bout did not move up: ${moved}`);
    const pushes = await written(1, "the delete was not sent");
    assert.equal(pushes.length, 1, JSON.stringify(pushes));
    assert.match(pushes[0].to, /^DELETE \/matches\/[0-9a-f-]{36}$/);
    const stored = await program.bridge("/__bridge/invoke/get_kumite_group_bracket_information", { bracketId: "pa-1" });
    assert.deepEqual(stored.bracket.matches.map((bout) => bout.match_num), [1, 2, 3]);
    assert.equal(stored.bracket.matches[2].id, fourth.id);
  });

  test("the team winner sends the team status, the new pool and the medals, without the upload", async () => {
    const fullData = commandCalls(windows.main, "get_event_class_full_data");
    service.clear();
    await confirm(page.getByLabel("aka team").getByRole("button", { name: "Winner" }));
    await page.getByLabel("aka team").getByText("WINNER").waitFor();
    const pushes = await written(3, "the team decision's pushes did not all arrive");
    assert.deepEqual(pushes.map((p) => p.to).sort(), [`POST /event-classes/${CLASS_ID}/tournaments`, "PUT /kumite-group-brackets/pa-2/status", `PUT /event-classes/${CLASS_ID}/medals`].sort());
    const byRoute = Object.fromEntries(pushes.map((p) => [p.to, p.body]));
    assert.deepEqual(byRoute["PUT /kumite-group-brackets/pa-2/status"], { status: "winner", opponent: "pa-3", opponent_status: "loser" });
    const drawn = byRoute[`POST /event-classes/${CLASS_ID}/tournaments`];
    assert.equal(drawn.pool, 10000);
    assert.deepEqual(drawn.brackets.map((node) => node.team_id).filter((team) => team !== null).sort(), [1, 3], "the final's team nodes hold the pool winners");
    assert.ok(byRoute[`PUT /event-classes/${CLASS_ID}/medals`].medals.some((medal) => medal.awardee_id === 2), "the loser's bronze is sent");
    assert.deepEqual(fullData, [], "a team class is not uploaded");
    await screenshot(page, "overview-decided");

    service.clear();
    await confirm(page.getByRole("button", { name: "Cancel Result" }));
    await page.getByLabel("aka team").getByRole("button", { name: "Winner" }).waitFor();
    await eventually(() => writes().some((p) => p.to === "DELETE /kumite-group-brackets/pa-1/status"), `no status delete: ${JSON.stringify(writes())}`);
  });
});
