// The scoreboard's layouts at the window sizes venues show them on, with long names and pictures the
// service does not have: in every layout and at every size no two of the board's boxes (texts,
// pictures, score boxes, chips, lights, timer, logo) overlap, and no text leaves its column or the
// window. One program and one scoreboard window; the stores are written from the start window, and
// the window is resized for each size. Screenshots at 1366x768 and 1920x1080 stay in the artefacts.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { eventually, scenarioFile, startProgramWithWindows, startServiceAndBrowser, storesFollowNative } from "./harness.mjs";
import { WITHOUT_PICTURE } from "./fake-service.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const artefacts = join(here, "..", "build", "e2e-artefacts", "scoreboard-layout");
const BOXES = readFileSync(join(here, "scoreboard-boxes.js"), "utf8");

const SIZES = [
  [1024, 768],
  [1280, 720],
  [1366, 768],
  [1920, 1080],
  [3840, 2160],
];
const SCREENSHOTS = new Set(["1366x768", "1920x1080"]);

// 49 characters, the longest word 14; the school and the team names are long as well.
const LONG_NAME = "Maximilian Alexandros Papadopoulos Konstantinidis";
const LONG_SCHOOL = "Shotokan Karate Academy of Northern Thessaloniki";
const LONG_TEAM = "Hellenic Karate Federation Northern Region (Team A)";

const META = {
  tatami: "Tatami 2",
  eventClass: "Kumite Male Senior Under Twenty-One -60kg Open Category",
  tournament: "Pool 1",
  match: "Match 1",
  sounds: { addingScore: false, addingWarning: false },
};

// A team bout's side ("s-") names its member row, and its photo is its athlete's: here the same number.
const fighter = (key, id, name, contingent, school, extra = {}) => ({
  [key.startsWith("s-") ? "sideId" : "bracketId"]: key,
  score: 0,
  scores: [],
  participant: { id, name, contingent, school, ...(key.startsWith("s-") ? { athlete_id: id } : {}) },
  allowVr: true,
  vr: false,
  sensu: false,
  knockout: false,
  status: null,
  penalty: null,
  ...extra,
});

const KUMITE = {
  aka: fighter("l-k2", WITHOUT_PICTURE, LONG_NAME, "Greece", LONG_SCHOOL, { score: 3, sensu: true, penalty: "hc" }),
  ao: fighter("l-k3", 102, "Mei Tanaka", "Japan", "Shotokan Dojo B", { score: 12, penalty: "c2" }),
};

const team = (bracketId, id, contingentId, name, score) => ({
  bracketId,
  score,
  participant: { id, contingentId, name, members: [] },
  status: null,
  allowVr: true,
});

const TEAM = {
  bracketId: "l-t1",
  active_match: 0,
  aka: team("l-t2", 1, WITHOUT_PICTURE, LONG_TEAM, 2),
  ao: team("l-t3", 2, 20, "Japan (Team A)", 1),
  matches: [
    {
      id: "l-b1",
      match_num: 1,
      aka: fighter("s-l1", WITHOUT_PICTURE, LONG_NAME, "Greece", LONG_SCHOOL, { score: 4, penalty: "c3" }),
      ao: fighter("s-l2", 122, "Olga Ivanova", "Japan", "Shotokan Dojo F", { score: 10, sensu: true, penalty: "h" }),
    },
  ],
};

const scores = (values) => Array.from({ length: 7 }, (_, i) => ({ id: null, locked: false, value: values[i] ?? null }));
const kataSide = (bracketId, id, name, school, values, totalScore, kata) => ({
  bracketId,
  totalScore,
  scores: scores(values),
  participant: { id, name, contingent: "Greece", school, members: [] },
  status: null,
  kata,
});

const KATA = {
  showBoth: false,
  showScore: true,
  active: "aka",
  type: "single",
  scoringMode: "number",
  aka: kataSide("l-c2", WITHOUT_PICTURE, LONG_NAME, LONG_SCHOOL, [80, 85, 85, 70, 75], 24.0, "99. Unsu"),
  ao: kataSide("l-c3", 132, "Kenji Watanabe", "Shotokan Dojo C", [82, 81, 80, 79, 84], 24.3, "12. Kanku Dai"),
};

const text = (testId) => document.querySelector(`[data-testid=${testId}]`)?.textContent ?? "";

/** Each layout: the store values to write, and a check run in the scoreboard that it is drawn. */
const LAYOUTS = [
  { name: "kumite", type: "kumite", kumiteMatch: KUMITE, ready: () => text("side-aka").includes("Greece") },
  { name: "team-bout", type: "kumite_group", kumiteGroupMatch: TEAM, ready: () => text("side-aka").includes("Northern Region") },
  {
    name: "team-overview",
    type: "kumite_group",
    kumiteGroupMatch: { ...TEAM, bracketId: "l-t4", active_match: null },
    ready: () => text("name-aka").includes("Northern Region") && !text("side-aka").includes("Greece"),
  },
  { name: "kata-one-side", type: "kata", kataMatch: KATA, ready: () => text("kata-scores") !== "" },
  { name: "kata-both-sides", type: "kata", kataMatch: { ...KATA, showBoth: true }, ready: () => text("kata-card-ao") !== "" },
  { name: "kata-vote", type: "kata", kataMatch: { ...KATA, showBoth: true, scoringMode: "vote" }, ready: () => text("kata-votes") !== "" },
];

function scenarios() {
  let stage;
  let program;
  let windows;
  let panel;
  const faults = [];

  /** A store change made in the start window, which reaches the scoreboard window through the native side. */
  const write = ({ ready: _ready, ...layout }) =>
    windows.main.evaluate(
      ({ layout, meta }) => {
        const s = window.quorvanelStores;
        s.panelMeta.getState().setValue(() => ({ ...meta, eventClass: layout.type === "kata" ? "Kata Female Individual Senior Open Category" : meta.eventClass }));
        if (layout.kumiteMatch) s.kumiteMatch.getState().setValueAll(() => layout.kumiteMatch);
        if (layout.kumiteGroupMatch) s.kumiteGroupMatch.getState().setValueAll(() => layout.kumiteGroupMatch);
        if (layout.kataMatch) s.kataMatch.getState().setAllValue(() => layout.kataMatch);
        s.panelWindow.getState().setType(layout.type);
      },
      { layout, meta: META },
    );

  const drawn = async (layout) => {
    await panel.evaluate(`window.text = ${text}`);
    await panel.waitForFunction(layout.ready);
  };

  /** Once the pictures have loaded or failed and the fitting has followed the new size. */
  const settled = async () => {
    const pending = () => panel.evaluate(() => [...document.images].filter((image) => !image.complete).map((image) => image.src));
    await eventually(async () => (await pending()).length === 0, `pictures never finished loading: ${await pending()}`);
    await panel.evaluate(async () => {
      await document.fonts.ready;
      for (let frame = 0; frame < 3; frame += 1) await new Promise(requestAnimationFrame);
    });
  };

  before(async () => {
    mkdirSync(artefacts, { recursive: true });
    stage = await startServiceAndBrowser();
    ({ program, windows } = await startProgramWithWindows(stage, 20_000));
    await storesFollowNative(windows.main, program);
    await windows.main.evaluate(() => {
      const s = window.quorvanelStores;
      s.panelConfig.getState().setValue({ useVr: true, juryCount: 5 });
      s.showPanel.getState().toggle(true);
      s.timerPanel.getState().toggle(null, 154_300);
    });
    await program.bridge("/__bridge/invoke/plugin%3Awebview%7Ccreate_webview_window", {
      options: { label: "panel", url: "/panel", title: "Scoreboard" },
    });
    panel = await eventually(() => windows.pages.get("panel"), "no scoreboard window was announced and loaded", 20_000);
    // The page in front, where the browser paints it and runs its frames at full rate.
    await panel.bringToFront();
    await panel.getByTestId("panel-match").waitFor();
  });

  after(async () => {
    await windows?.close();
    await program?.stop();
    await stage?.close();
  });

  for (const layout of LAYOUTS) {
    test(`${layout.name}: no boxes overlap and no text leaves its column or the window, at every size`, async () => {
      await write(layout);
      await drawn(layout);
      for (const [width, height] of SIZES) {
        await panel.setViewportSize({ width, height });
        await settled();
        const at = `${layout.name} at ${width}x${height}:`;
        const found = await panel.evaluate(`(${BOXES})()`);
        faults.push(...found.map((fault) => `${at} ${fault}`));
        const root = await panel.evaluate(() => parseFloat(getComputedStyle(document.documentElement).fontSize));
        const expected = 16 * Math.min(width / 1920, height / 1080);
        if (Math.abs(root - expected) > 0.01) faults.push(`${at} the root size is ${root}px, not ${expected}px`);
        // Shrinking stops at a floor the long names never need to pass here: nothing is cut.
        for (const cut of await panel.locator("[data-cut]").allTextContents()) faults.push(`${at} "${cut}" is cut`);
        if (SCREENSHOTS.has(`${width}x${height}`)) await panel.screenshot({ path: join(artefacts, `${layout.name}-${width}x${height}.png`) });
      }
      assert.deepEqual(faults.splice(0), []);
    });
  }

  test("a side without its photo keeps the photo's box, and the timer's tenths are raised with their point", async () => {
    const both = LAYOUTS.find((layout) => layout.name === "kata-both-sides");
    await write(both);
    await drawn(both);
    await panel.setViewportSize({ width: 1366, height: 768 });
    await settled();
    const pictures = await panel.locator("[data-box=picture]").evaluateAll((boxes) =>
      boxes.map((box) => ({ icon: box.querySelector("svg") !== null, width: box.getBoundingClientRect().width, height: box.getBoundingClientRect().height })),
    );
    assert.deepEqual(pictures.map((p) => p.icon), [true, false], "aka has no photo, ao has one");
    assert.deepEqual(pictures[0], { ...pictures[1], icon: true }, "the icon's box is not the photo's");

    await write(LAYOUTS[0]);
    await drawn(LAYOUTS[0]);
    assert.equal(await panel.getByTestId("panel-timer").locator("sup").textContent(), ".3");
  });
}

scenarioFile(import.meta.url, "the scoreboard's layouts at every window size", scenarios);
