// The scoreboard window in Debian's Chromium against the headless program: the logo-only board, the
// kumite, team kumite and kata boards following the stores that the operator window writes, the
// overlays, the signal sounds (played by the scoreboard alone), the stream pages of the venue server
// showing the same match, and the time from a store change to the new value on the board.
import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { copyFileSync, mkdirSync, rmSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { eventually, followPlayAudio, scenarioFile, startProgramWithWindows, startServiceAndBrowser, storesFollowNative } from "./harness.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const repo = join(here, "..");
const artefacts = join(repo, "build", "e2e-artefacts", "scoreboard");
scenarioFile(
  import.meta.url,
  "the scoreboard against the headless program",
  () => {
    // The venue server reads its pages from view/ in the working folder, as in the product.
    process.chdir(repo);
    scenarios();
  },
  { figures: /store change to paint/ },
);

const side = (bracketId, id, name, contingent) => ({
  bracketId,
  score: 0,
  scores: [],
  participant: { id, name, contingent, school: `Dojo ${id}` },
  allowVr: true,
  vr: false,
  sensu: false,
  knockout: false,
  status: null,
  penalty: null,
});

const KUMITE = {
  eventTitle: "Fixture Open 2026",
  aka: side("k-n2", 101, "Aka Fighter", "North"),
  ao: side("k-n3", 102, "Ao Fighter", "West"),
  nextMatches: [],
};

const boutSide = (sideId, id, name, contingent) => ({
  sideId,
  score: 0,
  scores: [],
  participant: { id, athlete_id: id, name, contingent, school: `Dojo ${id}` },
  vr: false,
  sensu: false,
  knockout: false,
  status: null,
  penalty: null,
});

const TEAM = {
  bracketId: "t-n1",
  active_match: 0,
  aka: { bracketId: "t-n2", score: 1, participant: { contingentId: 10, id: 1, name: "North (Team A)", members: [] }, status: null, allowVr: true },
  ao: { bracketId: "t-n3", score: 0, participant: { contingentId: 20, id: 2, name: "West (Team B)", members: [] }, status: null, allowVr: true },
  matches: [{ id: "b-1", match_num: 1, aka: boutSide("s-1", 111, "Member 111", "North"), ao: boutSide("s-2", 121, "Member 121", "West") }],
};

const kataScores = (values) => Array.from({ length: 7 }, (_, i) => ({ id: null, locked: false, value: values[i] ?? null }));

const KATA = {
  eventTitle: "Fixture Open 2026",
  showBoth: false,
  showScore: true,
  active: "aka",
  type: "single",
  scoringMode: "number",
  aka: {
    bracketId: "c-n2",
    totalScore: null,
    scores: kataScores([]),
    participant: { id: 131, name: "Kata Athlete", contingent: "North", school: "Dojo 131", members: [] },
    status: null,
    kata: "Unsu",
  },
  ao: { bracketId: "c-n3", totalScore: null, scores: kataScores([]), participant: { id: 132, name: "Other Athlete", contingent: "West", school: "Dojo 132", members: [] }, status: null, kata: null },
  nextMatches: [],
};

/** An oklch colour as 8-bit sRGB, for comparing with a screenshot's pixel. */
function oklchToSrgb(lightness, chroma, hueDegrees) {
  const h = (hueDegrees * Math.PI) / 180;
  const a = chroma * Math.cos(h);
  const b = chroma * Math.sin(h);
  const l = (lightness + 0.3963377774 * a + 0.2158037573 * b) ** 3;
  const m = (lightness - 0.1055613458 * a - 0.0638541728 * b) ** 3;
  const s = (lightness - 0.0894841775 * a - 1.291485548 * b) ** 3;
  const linear = [
    4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
    -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
    -0.0041960863 * l - 0.7034186147 * m + 1.707614701 * s,
  ];
  return linear.map((c) => Math.round(255 * (c <= 0.0031308 ? 12.92 * c : 1.055 * c ** (1 / 2.4) - 0.055)));
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

function scenarios() {
  let stage;
  let service;
  let browser;
  let folders;
  let program;
  let windows;
  let operator;
  let panel;
  /** play_audio requests by window label. */
  const sounds = { main: [], controller: [], panel: [] };

  // A window's first load brings the whole interface; on a busy machine that takes longer than
  // one step, so the wait for it is longer than the harness's.
  const announced = (label) => eventually(() => windows.pages.get(label), `no window ${label} was announced and loaded`, 20_000);

  const follow = (label, page) => followPlayAudio(page, sounds[label]);
  const played = (file) => sounds.panel.filter((name) => name === file).length;

  /** Runs a store change in the operator window, as its views will. */
  const op = (fn, arg) => operator.evaluate(fn, arg);
  const kumiteSide = (which, value) =>
    op(([which, value]) => window.quorvanelStores.kumiteMatch.getState().setValue(which, () => value), [which, value]);
  const text = (locator) => locator.textContent();
  const boardText = (testId) => text(panel.getByTestId(testId));

  const openPanel = async () => {
    await op(() => {
      const { showPanel, panelWindow } = window.quorvanelStores;
      showPanel.getState().toggle(false);
      panelWindow.getState().setOpenedState(true);
    });
    await program.bridge("/__bridge/invoke/plugin%3Awebview%7Ccreate_webview_window", {
      options: { label: "panel", url: "/panel", title: "Scoreboard" },
    });
    panel = await announced("panel");
    follow("panel", panel);
    await panel.setViewportSize({ width: 1920, height: 1080 });
    await panel.getByTestId("panel-logo-only").waitFor();
  };

  const logoOf = (page) =>
    page.getByTestId("panel-logo-only").locator("img").evaluate(async (img) => {
      await img.decode().catch(() => undefined);
      return { src: img.getAttribute("src"), loaded: img.complete && img.naturalWidth > 0 };
    });

  /** One pixel of a screenshot, read back by the browser's own PNG decoder. */
  const pixel = async (png, x, y) => {
    const page = await browser.newPage();
    try {
      return await page.evaluate(
        async ([data, x, y]) => {
          const image = new Image();
          image.src = `data:image/png;base64,${data}`;
          await image.decode();
          const canvas = document.createElement("canvas");
          canvas.width = image.width;
          canvas.height = image.height;
          const context = canvas.getContext("2d");
          context.drawImage(image, 0, 0);
          return [...context.getImageData(x, y, 1, 1).data.slice(0, 3)];
        },
        [png.toString("base64"), x, y],
      );
    } finally {
      await page.close();
    }
  };

  before(async () => {
    mkdirSync(artefacts, { recursive: true });
    stage = await startServiceAndBrowser();
    ({ service, folders, browser } = stage);
    ({ program, windows } = await startProgramWithWindows(stage, 20_000));
    follow("main", windows.main);
    await program.bridge("/__bridge/invoke/plugin%3Awebview%7Ccreate_webview_window", {
      options: { label: "controller", url: "/controller?type=kumite&bracket=k-n1", title: "Operator" },
    });
    operator = await announced("controller");
    follow("controller", operator);
    await storesFollowNative(operator, program);
    await op((match) => {
      const { kumiteMatch, panelMeta, panelWindow, panelConfig } = window.quorvanelStores;
      panelWindow.getState().setType("kumite");
      panelConfig.getState().setValue({ announcementTimeLength: 1, useVr: true });
      panelMeta.getState().setValue(() => ({
        eventClass: "Kumite Male -60kg",
        tournament: "Pool 1",
        match: "Match 1",
        tatami: "Tatami 2",
        sounds: { addingScore: true, addingWarning: true },
      }));
      kumiteMatch.getState().setValueAll(() => match);
    }, KUMITE);
    await program.bridge("/__bridge/invoke/update_panel_store_name", { name: "kumiteMatch" });
  });

  after(async () => {
    await windows?.close();
    await program?.stop();
    await stage?.close();
  });

  describe("the kumite board", () => {
    test("a new board shows the logo only: the embedded one without a Documents logo, else the Documents one", async () => {
      await openPanel();
      // The board tries the Documents logo first and turns to the embedded one once that fails.
      const embedded = await eventually(async () => {
        const logo = await logoOf(panel).catch(() => null);
        return logo?.loaded && logo;
      }, "no logo loaded");
      assert.equal(embedded.src, "/logo-horizontal-light.png");
      assert.equal(await panel.getByTestId("panel-match").count(), 0, "the match shows before Show Panel");

      const logoFolder = join(folders.documents, "Quorvanel", "logo");
      mkdirSync(logoFolder, { recursive: true });
      copyFileSync(join(repo, "ui", "public", "logo-horizontal-light.png"), join(logoFolder, "logo.png"));
      // The board drawn anew, as the page's own navigation does (a reload would end the window).
      const go = (to) =>
        panel.evaluate((to) => {
          history.pushState({}, "", to);
          dispatchEvent(new PopStateEvent("popstate"));
        }, to);
      await go("/");
      await panel.getByTestId("panel-logo-only").waitFor({ state: "detached" });
      await go("/panel");
      await panel.getByTestId("panel-logo-only").waitFor();
      const own = await eventually(async () => {
        const logo = await logoOf(panel).catch(() => null);
        return logo?.loaded && logo;
      }, "the Documents logo did not load");
      assert.match(own.src, /\/__asset\/.*logo\.png$/);
      await panel.screenshot({ path: join(artefacts, "logo-only.png") });
      rmSync(logoFolder, { recursive: true });
    });

    test("with the board hidden the timer plays no signal; shown, each once", async () => {
      const start = (ms) => op((ms) => window.quorvanelStores.timerPanel.getState().toggle(new Date(Date.now() + ms), 0), ms);
      const stop = () => op(() => window.quorvanelStores.timerPanel.getState().setStartTime(180_000));
      await start(15_300);
      await panel.waitForTimeout(600); // longer than the 15-second window the timer passes through
      await start(300);
      await panel.waitForTimeout(600);
      assert.deepEqual(sounds.panel, [], "a hidden board played the timer's signals");

      await stop();
      await op(() => window.quorvanelStores.showPanel.getState().toggle(true));
      await panel.getByTestId("name-aka").filter({ hasText: "Aka Fighter" }).waitFor();
      await start(15_450);
      await eventually(() => played("15-sec.wav") === 1, "no 15-sec.wav from the shown board");
      await start(300);
      await eventually(() => played("time-over.wav") === 1, "no time-over.wav from the shown board");
      await panel.getByTestId("panel-timer").and(panel.locator(".blink")).waitFor();
      assert.equal(played("15-sec.wav"), 1);
      await stop();
      await eventually(async () => (await boardText("panel-timer")) === "03:00.0", "the stopped timer does not show its preset");
    });

    test("aka 9 against ao 1 blinks aka's score; every point plays added-score.wav once", async () => {
      for (let score = 1; score <= 9; score += 1) {
        await kumiteSide("aka", { score });
        await eventually(async () => (await boardText("score-aka")) === String(score), `aka's ${score} never showed`);
      }
      await kumiteSide("ao", { score: 1 });
      await eventually(async () => (await boardText("score-ao")) === "1", "ao's point never showed");
      assert.equal(await panel.getByTestId("score-aka").getAttribute("class"), "blink");
      assert.equal(await panel.getByTestId("score-ao").getAttribute("class"), null);
      await eventually(() => played("added-score.wav") === 10, `added-score.wav ${played("added-score.wav")} times, not 10`);
    });

    test("the penalty hc shows c1 to hc; on ao they run from the right edge", async () => {
      await kumiteSide("ao", { penalty: "hc" });
      const chips = panel.getByTestId("penalties-ao");
      await eventually(async () => (await chips.locator("[aria-hidden=false]").count()) === 4, "ao's chips never showed");
      const shown = await chips.locator("[aria-hidden=false]").allTextContents();
      assert.deepEqual(shown.map((s) => s.toLowerCase()).sort(), ["c1", "c2", "c3", "hc"]);
      assert.equal(await chips.locator("[data-level=h]").getAttribute("aria-hidden"), "true");
      const x = async (level) => (await chips.locator(`[data-level=${level}]`).boundingBox()).x;
      assert.ok((await x("c1")) > (await x("hc")), "ao's chips do not start at the right edge");
      await eventually(() => played("given-penalty.wav") === 1, "no given-penalty.wav");
      await panel.getByLabel("Announcement").filter({ hasText: "HC" }).waitFor();
      await panel.getByLabel("Announcement").waitFor({ state: "detached" });
    });

    test("ao scoring 2 shows WAZAARI for the configured seconds, and starting the timer hides it", async () => {
      const announcement = panel.getByLabel("Announcement");
      await kumiteSide("ao", { score: 3 });
      await announcement.filter({ hasText: "WAZAARI" }).waitFor();
      const shownAt = Date.now();
      await announcement.waitFor({ state: "detached", timeout: 3000 });
      const shownFor = Date.now() - shownAt;
      assert.ok(shownFor >= 700, `the announcement left after ${shownFor} ms of a configured second`);

      await op(() => window.quorvanelStores.panelConfig.getState().setValue({ announcementTimeLength: 30 }));
      await kumiteSide("ao", { score: 5 });
      await announcement.filter({ hasText: "WAZAARI" }).waitFor();
      await panel.screenshot({ path: join(artefacts, "kumite-announcement.png") });
      await op(() => window.quorvanelStores.timerPanel.getState().toggle(new Date(Date.now() + 120_000), 0));
      await announcement.waitFor({ state: "detached", timeout: 1000 });
      await op(() => window.quorvanelStores.timerPanel.getState().setStartTime(180_000));
      assert.equal(played("added-score.wav"), 12, "one added-score.wav per rise");
    });

    test("the kumite board at 1920 by 1080", async () => {
      await op(() => window.quorvanelStores.panelConfig.getState().setValue({ announcementTimeLength: 1 }));
      await kumiteSide("aka", { sensu: true });
      await panel.getByLabel("Announcement").waitFor();
      await panel.getByLabel("Announcement").waitFor({ state: "detached" });
      await panel.screenshot({ path: join(artefacts, "kumite.png") });
    });

    test("the stream pages show the board's names, scores and timer, and follow a change within a second", async () => {
      const pages = [];
      for (const path of ["/stream", "/stream?style=1"]) {
        const page = await browser.newPage();
        page.setDefaultTimeout(5000);
        await page.goto(`http://127.0.0.1:8080${path}`);
        pages.push(page);
      }
      const board = async () => ({
        aka: await boardText("name-aka"),
        ao: await boardText("name-ao"),
        akaScore: await boardText("score-aka"),
        aoScore: await boardText("score-ao"),
        timer: await boardText("panel-timer"),
      });
      const stream = async (page) => ({
        aka: await text(page.getByTestId("name-aka")),
        ao: await text(page.getByTestId("name-ao")),
        akaScore: await text(page.getByTestId("score-aka")),
        aoScore: await text(page.getByTestId("score-ao")),
        timer: await text(page.getByTestId("timer")),
      });
      const same = async () => {
        const expected = await board();
        for (const page of pages) {
          await eventually(
            async () => JSON.stringify(await stream(page).catch(() => null)) === JSON.stringify(expected),
            `${page.url()} shows ${JSON.stringify(await stream(page).catch(() => null))}, the board ${JSON.stringify(expected)}`,
            1000,
          );
        }
        return expected;
      };
      const first = await same();
      assert.deepEqual(first, { aka: "Aka Fighter", ao: "Ao Fighter", akaScore: "9", aoScore: "5", timer: "03:00.0" });

      await kumiteSide("aka", { score: 10 });
      await op(() => window.quorvanelStores.timerPanel.getState().toggle(null, 95_400));
      await eventually(async () => (await boardText("panel-timer")) === "01:35.4", "the board never showed the new time");
      const changed = await same();
      assert.equal(changed.akaScore, "10");
      for (const page of pages) await page.close();
    });

    test("both statuses set show the winner's name and side", async () => {
      const winner = panel.getByLabel("Winner");
      await kumiteSide("aka", { status: "loser" });
      await kumiteSide("ao", { status: "hantai" });
      await winner.filter({ hasText: "AO WINS" }).waitFor();
      assert.match(await winner.innerText(), /AO FIGHTER\s+AO WINS/);
      await kumiteSide("aka", { status: "winner" });
      await kumiteSide("ao", { status: "loser" });
      await winner.filter({ hasText: "AKA WINS" }).waitFor();
      assert.match(await winner.innerText(), /AKA FIGHTER\s+AKA WINS/);
      await panel.screenshot({ path: join(artefacts, "kumite-winner.png") });
      await kumiteSide("aka", { status: null });
      await kumiteSide("ao", { status: null });
      await winner.waitFor({ state: "detached" });
    });

    test("a store change in the operator window is painted on the board quickly", async (t) => {
      const delays = [];
      for (let i = 0; i < 50; i += 1) {
        const value = `Tatami ${i} ${Date.now()}`;
        await panel.evaluate((value) => {
          const line = document.querySelector("[data-testid=panel-info]");
          window.paintedAt = new Promise((resolve) => {
            const observer = new MutationObserver(() => {
              if (!line.textContent.includes(value)) return;
              observer.disconnect();
              // The frame that carries the change.
              requestAnimationFrame(() => resolve(performance.timeOrigin + performance.mark("painted").startTime));
            });
            observer.observe(line, { subtree: true, childList: true, characterData: true });
          });
        }, value);
        const changed = await op((value) => {
          const mark = performance.mark("changed");
          window.quorvanelStores.panelMeta.getState().setValue(() => ({ tatami: value }));
          return performance.timeOrigin + mark.startTime;
        }, value);
        delays.push((await panel.evaluate(() => window.paintedAt)) - changed);
      }
      t.diagnostic(`store change to paint on the board: median ${median(delays).toFixed(1)} ms of 50 (max ${Math.max(...delays).toFixed(1)} ms)`);
      assert.equal(delays.length, 50);
    });

    test("play_audio comes from the board only", () => {
      assert.deepEqual(sounds.controller, []);
      assert.deepEqual(sounds.main, []);
    });
  });

  describe("the team kumite board", () => {
    test("a chosen bout shows its athletes with their team; without one the teams", async () => {
      await op((match) => {
        const { kumiteGroupMatch, panelWindow } = window.quorvanelStores;
        kumiteGroupMatch.getState().setValueAll(() => match);
        panelWindow.getState().setType("kumite_group");
      }, TEAM);
      await panel.getByTestId("name-aka").filter({ hasText: "Member 111" }).waitFor();
      assert.match(await text(panel.getByTestId("side-aka")), /Member 111North \(Team A\)Dojo 111/);
      await op(() => window.quorvanelStores.kumiteGroupMatch.getState().setMatchValue("ao", 0, () => ({ score: 2 })));
      await panel.getByLabel("Announcement").filter({ hasText: "WAZAARI" }).waitFor();
      await panel.getByLabel("Announcement").waitFor({ state: "detached" });
      await panel.screenshot({ path: join(artefacts, "team-bout.png") });

      await op(() => window.quorvanelStores.kumiteGroupMatch.getState().setActiveMatch(null));
      await panel.getByTestId("name-aka").filter({ hasText: "North (Team A)" }).waitFor();
      assert.equal(await boardText("score-aka"), "1");
      assert.equal(await panel.getByTestId("panel-timer").evaluate((el) => getComputedStyle(el).visibility), "hidden");
      await panel.screenshot({ path: join(artefacts, "team.png") });
    });
  });

  describe("the kata board", () => {
    test("the aka card has its colour; all juries scored signal once per bracket; two equal highest strike the lower jury", async () => {
      const before = played("15-sec.wav");
      await op((match) => {
        const { kataMatch, panelWindow, panelConfig } = window.quorvanelStores;
        panelConfig.getState().setValue({ juryCount: 5 });
        kataMatch.getState().setAllValue(() => match);
        panelWindow.getState().setType("kata");
      }, KATA);
      await panel.getByTestId("kata-name").filter({ hasText: "Kata Athlete" }).waitFor();
      const scores = [80, 85, 85, 70, 75];
      await op((values) => {
        window.quorvanelStores.kataMatch.getState().setAllValue((state) => ({
          aka: { ...state.aka, totalScore: 24.0, scores: state.aka.scores.map((s, i) => ({ ...s, value: values[i] ?? null })) },
        }));
      }, scores);
      await panel.getByTestId("kata-total").filter({ hasText: "24.00" }).waitFor();
      const marks = await panel.getByTestId("kata-scores").locator("[data-mark]").evaluateAll((cells) => cells.map((c) => c.dataset.mark));
      assert.deepEqual(marks, ["counted", "struck", "counted", "struck", "counted"]);
      await eventually(() => played("15-sec.wav") === before + 1, "no 15-sec.wav when the last jury scored");

      // The same bracket scored again: no second signal.
      await op(() => window.quorvanelStores.kataMatch.getState().setValue("aka", (s) => ({ scores: s.scores.map((x, i) => (i === 0 ? { ...x, value: null } : x)) })));
      await panel.getByTestId("kata-scores").locator("[data-mark=plain]").first().waitFor();
      await op(() => window.quorvanelStores.kataMatch.getState().setValue("aka", (s) => ({ scores: s.scores.map((x, i) => (i === 0 ? { ...x, value: 80 } : x)) })));
      await panel.getByTestId("kata-scores").locator("[data-mark=struck]").first().waitFor();
      await panel.waitForTimeout(300); // room for a second signal to show itself
      assert.equal(played("15-sec.wav"), before + 1);

      const png = await panel.screenshot({ path: join(artefacts, "kata.png") });
      const expected = oklchToSrgb(0.258, 0.092, 26.042);
      const actual = await pixel(png, 1700, 120);
      assert.ok(
        actual.every((channel, i) => Math.abs(channel - expected[i]) <= 2),
        `the aka card is rgb(${actual}), not rgb(${expected})`,
      );
    });

    test("a kumite or team match shown in between: the kata match shown again signals nothing", async () => {
      const before = played("15-sec.wav");
      const kataShown = () => panel.getByTestId("kata-name").filter({ hasText: "Kata Athlete" }).waitFor();
      for (const [type, name] of [["kumite", "Aka Fighter"], ["kumite_group", "North (Team A)"]]) {
        await op((type) => window.quorvanelStores.panelWindow.getState().setType(type), type);
        await panel.getByTestId("name-aka").filter({ hasText: name }).waitFor();
        await op(() => window.quorvanelStores.panelWindow.getState().setType("kata"));
        await kataShown();
        await panel.waitForTimeout(300); // room for a signal to show itself
        assert.equal(played("15-sec.wav"), before, `the kata board signalled again after the ${type} board`);
      }

      // A seat that completes a side not yet signalled still sounds, once.
      await op(() => {
        const { kataMatch } = window.quorvanelStores;
        kataMatch.getState().setAllValue((state) => ({ active: "ao", ao: { ...state.ao, scores: state.ao.scores.map((s, i) => ({ ...s, value: i < 4 ? 70 : null })) } }));
      });
      await panel.getByTestId("kata-card-ao").waitFor();
      await op(() => window.quorvanelStores.kataMatch.getState().setValue("ao", (s) => ({ scores: s.scores.map((x, i) => (i === 4 ? { ...x, value: 75 } : x)) })));
      await eventually(() => played("15-sec.wav") === before + 1, "no 15-sec.wav when ao's last jury scored");
      await panel.waitForTimeout(300);
      assert.equal(played("15-sec.wav"), before + 1);
    });
  });
}
