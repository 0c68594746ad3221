// The operator window's match views on a 1366x768 screen, the smallest the venues use for it, and
// on the same screen under a maximized window's title bar: with a 43-character name on one side,
// every button of the kumite match, the team bout and the kata match (seven juries, the vote and
// flag modes, a team of a long-named contingent with its members' pop-over, a running countdown)
// is inside the window as it opens (the page is never scrolled, nor wider than the window), no text
// reaches outside its box, the two side cards and their rows stay level, and the vote box is in
// view. What comes next (the upcoming matches) may stand below.
// Screenshots at 1366x768, 1366x740 and 1920x1080 go to build/e2e-artefacts/operator-layout.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { textOutsideItsBox } from "./layout-checks.mjs";
import { eventually, poolOfFourLinks, scenarioFile, startProgramWithWindows, startServiceAndBrowser } from "./harness.mjs";

const ARTEFACTS = join(dirname(fileURLToPath(import.meta.url)), "..", "build", "e2e-artefacts", "operator-layout");
const CREATED = "2025-03-01T09:00:00";
const FIRST_LOAD_MS = 30_000;
const LONG_NAME = "Alexandros Papadopoulos-Konstantinidis Junior"; // 45 characters
const LONG_SCHOOL = "Shotokan Karate-Do Academy of Northern Greece";
const SIZES = [
  { width: 1366, height: 768 },
  // The same screen with the window maximized under its title bar, as the desktop window stands.
  { width: 1366, height: 740 },
  { width: 1920, height: 1080 },
];

function eventClass(id, name, type, category = "single") {
  return {
    id, event_id: 1, name, type_: type, category, sub_category: "senior", botb: false, checksum: `c${id}`,
    drawn_at: CREATED, referchange_mode: "multiple", downloaded_at: CREATED, tournament_system: "referchange",
  };
}

const NODES = [1, 2, 3, 4, 5, 6, 7];
// Node 4 stands on aka of match 1 (node 2): it carries the long name.
const nameOf = (prefix, i) => (i === 4 ? LONG_NAME : `${prefix} ${i}`);

const kumitePool = {
  id: "kp", event_class_id: 10, pool: 0, finalized: false, checksum: "ck",
  brackets: NODES.map((i) => ({
    ...poolOfFourLinks("kp", i), kumite_tournament_id: "kp", status: null, c1: null, c2: null, score: null,
    athlete_id: i >= 4 ? 100 + i : null, athlete_name: i >= 4 ? nameOf("Athlete", i) : null, athlete_nickname: null,
    athlete_school: i >= 4 ? LONG_SCHOOL : null, athlete_contingent: i >= 4 ? "North" : null, vr_status: false,
  })),
};

const kataPool = {
  id: "tp", event_class_id: 30, pool: 0, finalized: false, checksum: "ck",
  brackets: NODES.map((i) => ({
    ...poolOfFourLinks("tp", i), kata_tournament_id: "tp", kata: null, status: null, total_score: null, type_: "athlete",
    athlete_id: i >= 4 ? 200 + i : null, athlete_name: i >= 4 ? nameOf("Performer", i) : null, athlete_nickname: null,
    athlete_school: i >= 4 ? LONG_SCHOOL : null, athlete_contingent: i >= 4 ? "South" : null, contingent_team_id: null,
    scoring_mode: "number", scores: [], team: null,
  })),
};

const teams = [1, 2, 3, 4].map((id) => ({
  id, contingent_id: id + 100, name: `Team ${id}`, contingent_name: "Contingent", event_class_id: 20,
  members: [1, 2, 3].map((k) => ({
    id: id * 10 + k, athlete_id: 1000 * id + k, athlete_name: id === 1 && k === 1 ? LONG_NAME : `Member ${id * 10 + k}`,
    athlete_nickname: "", athlete_school: LONG_SCHOOL, performs: false, team_id: id,
  })),
}));

// The team kata class: its sides are teams of a contingent with a long name, five members each.
const LONG_CONTINGENT = "Federation of Karate Clubs of Northern Greece"; // 45 characters
const kataTeams = [1, 2, 3, 4].map((t) => ({
  id: 40 + t, contingent_id: t + 300, name: `Team ${t}`, contingent_name: t === 1 ? LONG_CONTINGENT : "Contingent", event_class_id: 40,
  members: [1, 2, 3, 4, 5].map((k) => ({
    id: 400 + t * 10 + k, athlete_id: 4000 + t * 10 + k, athlete_name: t === 1 && k === 1 ? LONG_NAME : `Member ${t * 10 + k}`,
    athlete_nickname: "", athlete_school: LONG_SCHOOL, performs: k <= 3, team_id: 40 + t,
  })),
}));

const teamKataPool = {
  id: "tk", event_class_id: 40, pool: 0, finalized: false, checksum: "ck",
  brackets: NODES.map((i) => ({
    ...poolOfFourLinks("tk", i), kata_tournament_id: "tk", kata: null, status: null, total_score: null, type_: "team",
    athlete_id: null, athlete_name: null, athlete_nickname: null, athlete_school: null, athlete_contingent: null,
    contingent_team_id: i >= 4 ? 40 + i - 3 : null, scoring_mode: "number", scores: [], team: null,
  })),
};

const groupPool = {
  id: "gp", event_class_id: 20, pool: 0, finalized: false, checksum: "ck",
  brackets: NODES.map((i) => ({
    ...poolOfFourLinks("gp", i), team_id: i >= 4 ? teams[i - 4].id : null, kumite_tournament_id: "gp", status: null, score: null,
    created_at: CREATED, updated_at: CREATED, vr_status: false, team: null, matches: [],
  })),
};

async function seedDraw(program) {
  const invoke = (command, args) => program.bridge(`/__bridge/invoke/${command}`, args);
  const classes = [eventClass(10, "Kumite Male Senior -60kg", "kumite"), eventClass(20, "Team Kumite", "kumite", "team"), eventClass(30, "Kata Open", "kata"), eventClass(40, "Kata Team", "kata", "group")];
  await invoke("save_event", {
    event: { id: 1, name: "Open", tournament_system: "referchange", game_rule: "2023", created_at: CREATED, updated_at: null },
    eventClasses: classes,
  });
  const draws = [
    [classes[0], "Kumite", [kumitePool], null],
    [classes[1], "KumiteGroup", [groupPool], teams],
    [classes[2], "Kata", [kataPool], null],
    [classes[3], "Kata", [teamKataPool], kataTeams],
  ];
  for (const [event_class, type, pools, teamList] of draws) {
    await invoke("save_event_class_brackets", { data: { event_class, data: { type, data: pools }, teams: teamList, medals: [] }, overwrite: true });
  }
}

const plugin = (name) => `/__bridge/invoke/${encodeURIComponent(`plugin:${name}`)}`;

/** What the window shows unscrolled: whether it is too wide, the buttons outside it, where the side cards stand. */
const layoutOf = (page) =>
  page.evaluate(() => {
    const root = document.scrollingElement;
    const outside = [...document.querySelectorAll("button, input")]
      .filter((element) => element.getClientRects().length > 0 && getComputedStyle(element).visibility !== "hidden")
      .map((element) => ({ name: element.getAttribute("aria-label") || element.textContent.trim(), box: element.getBoundingClientRect() }))
      .filter(({ box }) => box.left < 0 || box.top < 0 || box.right > innerWidth + 0.5 || box.bottom > innerHeight + 0.5)
      .map(({ name, box }) => `${name} at ${Math.round(box.left)},${Math.round(box.top)}-${Math.round(box.right)},${Math.round(box.bottom)}`);
    const top = (selector) => [...document.querySelectorAll(selector)].map((element) => Math.round(element.getBoundingClientRect().top));
    return {
      scrolled: root.scrollTop !== 0 || root.scrollLeft !== 0,
      tooWide: root.scrollWidth > innerWidth + 0.5,
      outside,
      cards: top('[aria-label="aka card"], [aria-label="ao card"], [aria-label="AKA side"], [aria-label="AO side"]'),
      rows: ["Ippon", "Sensu", "C1", "Winner", "Shikkaku"].map((name) =>
        [...document.querySelectorAll('[aria-label$=" card"] button')].filter((b) => b.textContent.trim() === name).map((b) => Math.round(b.getBoundingClientRect().top)),
      ),
      // The kata cards' rows: the activation, the participant, the kata choice, the scoring area, the result.
      kataRows: ["Activate", "participant", "kata", "jury scores", "flags", "total", "Winner"].map((part) =>
        ["AKA", "AO"].flatMap((side) => {
          const card = document.querySelector(`[aria-label="${side} side"]`);
          const element =
            card?.querySelector(`[aria-label="${side} ${part}"]`) ??
            [...(card?.querySelectorAll("button") ?? [])].find((b) => b.textContent.trim() === part);
          return element ? [Math.round(element.getBoundingClientRect().top)] : [];
        }),
      ),
    };
  }).then(async (layout) => ({ ...layout, textOutside: await page.evaluate(textOutsideItsBox) }));


scenarioFile(import.meta.url, "the operator window's match views fit a 1366x768 screen", () => {
  let stage;
  let program;
  let windows;
  let page;

  before(async () => {
    stage = await startServiceAndBrowser();
    ({ program, windows } = await startProgramWithWindows(stage, FIRST_LOAD_MS));
    await windows.main.waitForFunction(() => window.quorvanelStores !== undefined);
    await seedDraw(program);
    await program.bridge(plugin("webview|create_webview_window"), {
      options: { label: "controller", url: "/controller?type=kumite&bracket=kp-2", title: "Operator", maximized: true },
    });
    page = await windows.window("controller");
    mkdirSync(ARTEFACTS, { recursive: true });
  });

  after(async () => {
    await windows?.close();
    if (program) assert.equal(await program.stop(), 0, "the program stops cleanly");
    await stage?.close();
  });

  const open = async (type, bracket, title) => {
    await program.bridge(plugin("event|emit"), { event: "open-bracket", payload: { bracket, type } });
    await eventually(async () => (await page.getByRole("heading", { level: 3 }).innerText()) === title, `the match ${title}`, 15_000);
  };

  /** Where the boxes of the given labels stand; a label not on the page is left out. */
  const boxesOf = (page, labels) =>
    page.evaluate((labels) => {
      const boxes = {};
      for (const label of labels) {
        const element = document.querySelector(`[aria-label="${label}"]`);
        if (element) boxes[label] = element.getBoundingClientRect().toJSON();
      }
      return boxes;
    }, labels);

  const check = async (name, expectLevelRows, mustShow = []) => {
    for (const size of SIZES) {
      await page.setViewportSize(size);
      await page.waitForTimeout(300);
      await page.screenshot({ path: join(ARTEFACTS, `${name}-${size.width}x${size.height}.png`) });
      if (size.width !== 1366) continue;
      const layout = await layoutOf(page);
      assert.deepEqual(layout.outside, [], `${name} at ${size.height}: buttons outside the window`);
      assert.equal(layout.scrolled, false, `${name}: the page was scrolled`);
      assert.equal(layout.tooWide, false, `${name}: the page is wider than the window`);
      assert.equal(layout.cards.length, 2, `${name}: two side cards`);
      assert.equal(layout.cards[0], layout.cards[1], `${name}: the side cards start level`);
      assert.deepEqual(layout.textOutside, [], `${name}: text reaching outside its box`);
      for (const row of layout.kataRows) {
        if (row.length === 0) continue;
        assert.equal(row.length, 2, `${name}: a part of the kata card on one side only: ${JSON.stringify(layout.kataRows)}`);
        assert.equal(row[0], row[1], `${name}: the kata cards' rows stand level: ${JSON.stringify(layout.kataRows)}`);
      }
      for (const [label, box] of Object.entries(await boxesOf(page, mustShow))) {
        assert.ok(box.top >= 0 && box.bottom <= size.height + 0.5, `${name} at ${size.height}: ${label} is inside the unscrolled window (${box.top}-${box.bottom})`);
      }
      if (expectLevelRows) {
        for (const row of layout.rows) {
          assert.equal(row.length, 2, `${name}: a button of each card in ${JSON.stringify(layout.rows)}`);
          assert.equal(row[0], row[1], `${name}: the cards' rows stand level: ${JSON.stringify(layout.rows)}`);
        }
      }
    }
  };

  test("the kumite match with a long aka name", async () => {
    await open("kumite", "kp-2", "Kumite Male Senior -60kg - Pool 1 - Match 1");
    assert.ok((await page.getByLabel("aka card").innerText()).includes(LONG_NAME.slice(0, 10)));
    await check("kumite", true);
  });

  test("the team bout with a long aka name", async () => {
    await open("kumite_group", "gp-2", "Team Kumite - Pool 1 - Match 1");
    await page.evaluate(([name, school]) => {
      const store = window.quorvanelStores.kumiteGroupMatch;
      const side = (id, who, from) => ({
        sideId: id, score: 0, scores: [], vr: false, sensu: false, knockout: false, status: null, penalty: null,
        participant: { id: who, name: from.name, contingent: "Contingent", school: from.school },
      });
      store.getState().setValueAll((state) => ({
        ...state,
        matches: [{ id: "bout-1", match_num: 1, aka: side("s1", 11, { name, school }), ao: side("s2", 21, { name: "Member 21", school }) }],
        active_match: 0,
      }));
    }, [LONG_NAME, LONG_SCHOOL]);
    await page.getByRole("button", { name: "Back to Group View" }).waitFor();
    // The bout's name box shows the athlete's school as well as the name.
    assert.ok((await page.getByLabel("aka card").innerText()).includes(LONG_SCHOOL.slice(0, 12)), "the school in the bout's name box");
    await check("team-bout", true);
  });

  test("the kata match with a long aka name", async () => {
    await open("kata", "tp-2", "Kata Open - Pool 1 - Match 1");
    const [aka, ao] = await Promise.all(["AKA", "AO"].map((side) => page.getByRole("textbox", { name: `${side} kata` }).boundingBox()));
    assert.equal(Math.round(aka.y), Math.round(ao.y), "the kata choices stand level");
    await check("kata", false);
  });

  test("the kata match with seven juries, all scored", async () => {
    const invoke = (command, args) => program.bridge(`/__bridge/invoke/${command}`, args);
    for (const [bracketId, base] of [["tp-4", 8.0], ["tp-5", 7.5]]) {
      for (let jury = 1; jury <= 7; jury += 1) await invoke("update_score", { bracketId, jury, score: base - jury / 10 });
      await invoke("update_total_score", { bracketId, totalScore: 5 * base - 2 });
    }
    await page.evaluate(() => window.quorvanelStores.panelConfig.getState().setValue({ juryCount: 7 }));
    await open("kata", "tp-3", "Kata Open - Pool 1 - Match 2");
    await open("kata", "tp-2", "Kata Open - Pool 1 - Match 1");
    await page.getByRole("button", { name: "Number", exact: true }).click();
    await eventually(async () => (await page.getByLabel("AKA jury scores").locator("td").count()) === 7, "seven jury columns");
    await check("kata-7-juries", false);
  });

  test("the kata match in the vote mode", async () => {
    await page.getByRole("button", { name: "Vote (2026)" }).click();
    await page.getByLabel("Vote result").waitFor();
    // The operator reads the votes before confirming the winner.
    await check("kata-vote", false, ["Vote result"]);
  });

  test("the kata match in the flag mode with seven flags", async () => {
    await page.getByRole("button", { name: "Flag", exact: true }).click();
    await page.getByRole("radio", { name: "7 flags" }).check();
    await page.getByLabel("AO flags").getByRole("button", { name: "5", exact: true }).click();
    await check("kata-flags", false);
    await page.getByRole("button", { name: "Number", exact: true }).click();
  });

  test("the team kata match with a long contingent and member name", async () => {
    await open("kata", "tk-2", "Kata Team - Pool 1 - Match 1");
    await check("team-kata", false);
    // A running countdown's button reads "Cancel ...", longer than "Start ...".
    await page.getByRole("button", { name: "Start Walk Timer" }).click();
    await check("team-kata-walk-timer-running", false);
    await page.getByRole("button", { name: "Cancel Walk Timer" }).click();
    // The members' pop-over of the card at the window's edge, with the long member name.
    await page.getByRole("button", { name: "AKA participant" }).click();
    await page.getByLabel("Team members").getByRole("button", { name: LONG_NAME }).waitFor();
    await check("team-kata-members", false, ["Team members"]);
    await page.keyboard.press("Escape");
  });
});
