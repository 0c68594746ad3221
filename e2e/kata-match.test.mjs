// The kata match in the operator window against the headless program: an athlete match from its
// load (the store, the jury devices) through the kata choice, the winner and its cancellation, each
// reaching the database, the jury feed and the stand-in online service; and a team match whose
// performers are chosen in the members pop-over, at most three, with the devices told the new names.
import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { followJuryFeed } from "./kata-jury-match.mjs";
import { eventually, poolOfFourLinks, scenarioFile, startProgramWithWindows, startServiceAndBrowser } from "./harness.mjs";

const ARTEFACTS = join(dirname(fileURLToPath(import.meta.url)), "..", "build", "e2e-artefacts", "kata-match");
const CREATED = "2025-03-01T09:00:00";
const FIRST_LOAD_MS = 30_000;

// --- the draw: an athlete class and a team class, each a pool of four, nodes "<pool>-<i>" --------

function eventClass(id, name, category) {
  return {
    id, event_id: 1, name, type_: "kata", category, sub_category: "senior", botb: false, checksum: `c${id}`,
    drawn_at: CREATED, referchange_mode: "multiple", downloaded_at: CREATED, tournament_system: "referchange",
  };
}

/** Node i of a pool of four: matches 1 and 2 (nodes 2 and 3), then the final 3 (node 1). */
function node(pool, classPool, i, side) {
  return {
    ...poolOfFourLinks(pool, i),
    kata_tournament_id: classPool, kata: null, status: null, total_score: null, scoring_mode: "number", scores: [], team: null,
    athlete_id: null, athlete_name: null, athlete_nickname: null, athlete_school: null, athlete_contingent: null, contingent_team_id: null,
    type_: "athlete",
    ...(i >= 4 ? side(i) : {}),
  };
}

const NODES = [1, 2, 3, 4, 5, 6, 7];

const athletePool = {
  id: "ap", event_class_id: 30, pool: 0, finalized: false, checksum: "ck",
  brackets: NODES.map((i) => node("ap", "ap", i, (k) => ({ athlete_id: 200 + k, athlete_name: `Performer ${k}`, athlete_school: "Dojo", athlete_contingent: "South" }))),
};

/** Team t of the team class: five members, the first three performing. */
function team(t) {
  return {
    id: t, contingent_id: t + 100, name: `Team ${t}`, contingent_name: "Contingent", event_class_id: 40,
    members: [1, 2, 3, 4, 5].map((k) => ({
      id: t * 10 + k, athlete_id: 1000 * t + k, athlete_name: `Member ${t * 10 + k}`, athlete_nickname: "",
      athlete_school: "School", performs: k <= 3, team_id: t,
    })),
  };
}
const TEAMS = [1, 2, 3, 4].map(team);

const teamPool = {
  id: "tp", event_class_id: 40, pool: 0, finalized: false, checksum: "ck",
  brackets: NODES.map((i) => node("tp", "tp", i, (k) => ({ contingent_team_id: k - 3, type_: "team" }))),
};

async function seedDraw(program) {
  const invoke = (command, args) => program.bridge(`/__bridge/invoke/${command}`, args);
  const classes = [eventClass(30, "Kata Open", "single"), eventClass(40, "Kata Team", "group")];
  await invoke("save_event", {
    event: { id: 1, name: "Open", tournament_system: "referchange", game_rule: "2023", created_at: CREATED, updated_at: null },
    eventClasses: classes,
  });
  for (const [event_class, pool, teams] of [[classes[0], athletePool, null], [classes[1], teamPool, TEAMS]]) {
    await invoke("save_event_class_brackets", { data: { event_class, data: { type: "Kata", data: [pool] }, teams, medals: [] }, overwrite: true });
  }
}

// --- helpers -------------------------------------------------------------------------------------

const plugin = (name) => `/__bridge/invoke/${encodeURIComponent(`plugin:${name}`)}`;

async function screenshot(page, name) {
  mkdirSync(ARTEFACTS, { recursive: true });
  await page.screenshot({ path: join(ARTEFACTS, `${name}.png`), fullPage: true });
}

const kataStore = (page) => page.evaluate(() => window.quorvanelStores.kataMatch.getState());

scenarioFile(import.meta.url, "a kata match in the operator window", () => {
  let stage;
  let service;
  let folders;
  let program;
  let windows;
  let jury;
  let page;

  const invoke = (command, args) => program.bridge(`/__bridge/invoke/${command}`, args);
  const database = () => join(folders.documents, "Quorvanel", "database", "quorvaneldb.sqlite");
  const sql = (statement) => execFileSync("sqlite3", [database(), statement], { encoding: "utf8" }).trim();

  /** Shows a match in the operator window, opening it the first time. */
  const showMatch = async (bracket, title) => {
    if (!page) {
      await program.bridge(plugin("webview|create_webview_window"), {
        options: { label: "controller", url: `/controller?type=kata&bracket=${bracket}`, title: "Operator", maximized: true },
      });
      page = await windows.window("controller");
    } else {
      await program.bridge(plugin("event|emit"), { event: "open-bracket", payload: { bracket, type: "kata" } });
    }
    await eventually(async () => (await page.getByRole("heading", { level: 3 }).innerText()) === title, `the title ${title}`);
  };

  before(async () => {
    stage = await startServiceAndBrowser();
    ({ service, folders } = stage);
    ({ program, windows } = await startProgramWithWindows(stage, FIRST_LOAD_MS));
    await windows.main.waitForFunction(() => window.quorvanelStores !== undefined);
    await seedDraw(program);
    jury = await followJuryFeed();
  });

  after(async () => {
    jury?.stop();
    await windows?.close();
    if (program) assert.equal(await program.stop(), 0, "the program stops cleanly");
    await stage?.close();
  });

  describe("an athlete kata match", () => {
    test("the load fills the store everywhere and tells all seven devices about AKA", async () => {
      await invoke("update_score", { bracketId: "ap-4", jury: 2, score: 7.2 });
      const from = jury.messages.length;
      await showMatch("ap-2", "Kata Open - Pool 1 - Match 1");
      await eventually(async () => (await program.bridge("/__bridge/store/load", { store: "kataMatch" }))?.aka?.bracketId === "ap-4", "the native copy of the store");
      const store = await program.bridge("/__bridge/store/load", { store: "kataMatch" });
      assert.deepEqual([store.type, store.active, store.eventTitle, store.ao.bracketId], ["single", "aka", "Open", "ap-5"]);
      assert.deepEqual(store.aka.participant, { id: 204, name: "Performer 4", contingent: "South", school: "Dojo", contingent_id: null, members: [] });
      assert.deepEqual(store.aka.scores.map((slot) => slot.value), [null, 72, null, null, null, null, null]);

      await eventually(() => jury.since(from, "InitJuryPanel").length === 7, "seven devices are told");
      const inits = jury.since(from, "InitJuryPanel");
      assert.deepEqual(inits.map((m) => m.jury), [1, 2, 3, 4, 5, 6, 7]);
      const { panel, ...second } = inits[1];
      assert.ok(Number.isInteger(panel) && panel > 0, `panel number ${panel}`);
      assert.deepEqual(second, {
        type: "InitJuryPanel", color: "aka", jury: 2, locked: store.aka.scores[1].locked, kata: "", score: 72,
        participant: { type: "SingleParticipant", name: "Performer 4", contingent: "South", school: "Dojo" },
      });
      assert.deepEqual([inits[0].score, inits[0].locked], [70, false]);
      await page.getByRole("button", { name: "Winner" }).first().waitFor();
      await screenshot(page, "athlete-match");
    });

    test("a kata choice is stored, pushed and announced; a refused one goes back to the stored kata", async () => {
      const from = jury.messages.length;
      const choose = async (text, entry) => {
        const select = page.locator('input[aria-label="AKA kata"]');
        await select.click();
        await select.fill(text);
        await page.getByRole("option", { name: entry, exact: true }).click();
      };
      await choose("Enpi", "12. Enpi");
      await eventually(() => service.requestsTo("PUT", "/kata-brackets/ap-4/kata").length === 1, "the kata push");
      assert.deepEqual(service.requestsTo("PUT", "/kata-brackets/ap-4/kata")[0].body, { kata: "12. Enpi" });
      assert.equal(sql("SELECT kata FROM kata_brackets WHERE id = 'ap-4'"), "12. Enpi");
      await eventually(() => jury.since(from, "SetKata").length === 7, "seven devices hear the kata");
      assert.deepEqual(jury.since(from, "SetKata").map((m) => [m.jury, m.kata]), [1, 2, 3, 4, 5, 6, 7].map((j) => [j, "12. Enpi"]));

      sql("CREATE TRIGGER refuse_kata BEFORE UPDATE OF kata ON kata_brackets BEGIN SELECT RAISE(ABORT, 'refused'); END;");
      try {
        await choose("Heian Godan", "29. Heian Godan");
        await eventually(async () => (await kataStore(page)).aka.kata === "12. Enpi", "the refused kata stays shown");
        assert.equal(await page.locator('input[aria-label="AKA kata"]').inputValue(), "12. Enpi");
      } finally {
        sql("DROP TRIGGER refuse_kata;");
      }
      assert.equal(sql("SELECT kata FROM kata_brackets WHERE id = 'ap-4'"), "12. Enpi");
      assert.equal(service.requestsTo("PUT", "/kata-brackets/ap-4/kata").length, 1, "a refused kata is not pushed");
    });

    test("the display buttons switch the scoreboard's view of the match", async () => {
      await page.getByRole("button", { name: "Open Panel" }).click();
      const panel = await windows.window("panel");
      await panel.waitForFunction(() => window.quorvanelStores !== undefined);
      await page.getByRole("button", { name: "Show Panel" }).click();
      await page.getByRole("button", { name: "Show Score" }).click();
      await page.getByRole("button", { name: "Hide Score" }).waitFor();
      await page.getByRole("button", { name: "Show Both" }).click();
      await page.getByRole("button", { name: "Show Active Only" }).waitFor();
      // Showing both sides starts without their scores.
      await page.getByRole("button", { name: "Show Score" }).waitFor();
      assert.deepEqual(await page.evaluate(() => {
        const { showBoth, showScore } = window.quorvanelStores.kataMatch.getState();
        return [showBoth, showScore];
      }), [true, false]);
      await eventually(() => panel.evaluate(() => window.quorvanelStores.kataMatch.getState().showBoth), "the scoreboard shows one side");
      await panel.getByText("Performer 5").first().waitFor();
      await screenshot(panel, "scoreboard-both-sides");
    });

    test("Winner asks, stores the result and pushes it; Cancel Result takes it back", async () => {
      const aka = page.getByRole("region", { name: "AKA side" });
      assert.equal(await page.getByRole("button", { name: "Cancel Result" }).count(), 0, "no result to cancel yet");
      await aka.getByRole("button", { name: "Winner" }).click();
      await page.getByText("Are you sure?").waitFor();
      await page.getByRole("button", { name: "Yes" }).click();
      await aka.getByText("WINNER", { exact: true }).waitFor();
      await eventually(() => service.requestsTo("POST", "/kata-brackets/ap-2/result").length === 1, "the result push");
      assert.deepEqual(service.requestsTo("POST", "/kata-brackets/ap-2/result")[0].body, {
        winner_bracket_id: "ap-4", loser_bracket_id: "ap-5", winner_status: "winner", loser_status: "loser",
      });
      const { aka: akaSide, ao } = await kataStore(page);
      assert.deepEqual([akaSide.status, ao.status], ["winner", "loser"]);
      assert.equal(sql("SELECT status FROM kata_brackets WHERE id = 'ap-4'"), "winner");
      assert.equal(await page.getByRole("region", { name: "AO side" }).getByRole("button", { name: "Winner" }).count(), 0, "the loser offers nothing");
      await screenshot(page, "athlete-match-winner");

      await page.getByRole("button", { name: "Cancel Result" }).click();
      await page.getByRole("button", { name: "Yes" }).click();
      await aka.getByRole("button", { name: "Winner" }).waitFor();
      await eventually(() => service.requestsTo("DELETE", "/kata-brackets/ap-2/result").length === 1, "the cancellation push");
      const after = await kataStore(page);
      assert.deepEqual([after.aka.status, after.ao.status], [null, null]);
      assert.equal(sql("SELECT coalesce(status, '-') FROM kata_brackets WHERE id = 'ap-4'"), "-");
      assert.equal(await page.getByRole("button", { name: "Cancel Result" }).count(), 0);
    });
  });

  describe("a team kata match", () => {
    test("the members pop-over allows at most three performers and tells the devices who performs", async () => {
      const from = jury.messages.length;
      await showMatch("tp-2", "Kata Team - Pool 1 - Match 1");
      await eventually(() => jury.since(from, "InitJuryPanel").length === 7, "seven devices are told at load");
      assert.deepEqual(jury.since(from, "InitJuryPanel")[0].participant, {
        type: "TeamParticipant", name: "Contingent [Team 1]", members: ["Member 11", "Member 12", "Member 13"],
      });

      // AKA lists its performers only, AO its whole team.
      await page.getByRole("button", { name: "AKA participant" }).click();
      const members = page.getByRole("dialog").getByRole("button");
      await eventually(async () => (await members.count()) === 3, "AKA's three performers");
      await page.keyboard.press("Escape");
      await page.getByRole("button", { name: "AO participant" }).click();
      await eventually(async () => (await members.count()) === 5, "AO's five members");
      const enabled = async () => (await Promise.all((await members.all()).map((b) => b.isEnabled()))).map(Number).join("");
      assert.equal(await enabled(), "11100", "three perform: the others wait");
      await screenshot(page, "team-members");

      const juryCount = await page.evaluate(() => window.quorvanelStores.panelConfig.getState().juryCount);
      const switched = jury.messages.length;
      await members.filter({ hasText: "Member 21" }).click();
      await eventually(async () => (await enabled()) === "11111", "a place is free");
      await eventually(() => jury.since(switched, "InitJuryPanel").length === juryCount, "the devices in use are told again");
      const again = jury.since(switched, "InitJuryPanel");
      assert.deepEqual(again.map((m) => m.jury), Array.from({ length: juryCount }, (_, k) => k + 1));
      for (const message of again) {
        assert.equal(message.color, "ao");
        assert.equal(message.kata ?? null, null, "the kata stays as the device has it");
        assert.deepEqual(message.participant, { type: "TeamParticipant", name: "Contingent [Team 2]", members: ["Member 22", "Member 23"] });
      }

      const chosen = jury.messages.length;
      await members.filter({ hasText: "Member 25" }).click();
      await eventually(async () => (await enabled()) === "01101", "with three performing again, only they can be switched");
      await eventually(() => jury.since(chosen, "InitJuryPanel").length === juryCount, "the devices are told the new performer");
      assert.deepEqual(jury.since(chosen, "InitJuryPanel")[0].participant.members, ["Member 22", "Member 23", "Member 25"]);
      assert.equal(sql("SELECT group_concat(id) FROM (SELECT id FROM athlete_team WHERE team_id = 2 AND performs ORDER BY id)"), "22,23,25");
      await page.mouse.move(0, 0);
      await screenshot(page, "team-members-switched");
    });
  });
});
