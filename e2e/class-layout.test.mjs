// The class screen's layout in Debian's Chromium against the headless program and the stand-in
// service: a pool of 16 at 1366x768 scrolls in its own area inside the window, under the tabs and
// never over the header's buttons; the chosen pool tab stands out; node text is bold; a picture that
// fails shows its fallback alone. Screenshots of pools of 8, 16 and 128 at 1366x768 and 1920x1080.
import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { scenarioFile, startProgramWithWindows, startServiceAndBrowser, signInAndOpenClass } from "./harness.mjs";
import { textOutsideItsBox } from "./layout-checks.mjs";
import { balancedKumitePool } from "./pools.mjs";

const SCREENS = join(dirname(fileURLToPath(import.meta.url)), "..", "build", "e2e-screens", "class-layout");

const EVENT_ID = 12;
const CLASS = {
  id: 31,
  event_id: EVENT_ID,
  name: "Kumite Male Senior -60kg Northern Greece Open Division", // 54 characters
  category: "single",
  sub_category: "open",
  botb: false,
  checksum: "sum-31",
  referchange_mode: "",
  tournament_system: "single_elimination",
  type: "kumite",
};
const EVENT = {
  id: EVENT_ID,
  name: "Layout Cup",
  tournament_system: "single_elimination",
  game_rule: "wkf",
  created_at: "2026-03-01T10:30:00+01:00",
  updated_at: null,
  classes: [CLASS],
};
const LONG_NAME = "Siti Nurhaliza binti Abdullah Rahman Shahril"; // 44 characters
const athlete = (base) => (n) => ({
  id: base + n,
  name: n === 1 ? LONG_NAME : `Athlete ${base + n}`,
  nickname: `A${base + n}`,
  school: { alias: `Shotokan Dojo ${String.fromCharCode(64 + (n % 26) + 1)}` },
  contingent: { name: `Contingent ${n % 7}` },
});
const POOLS = [
  balancedKumitePool({ classId: CLASS.id, poolId: "p8", pool: 0, entrants: 8, athlete: athlete(1000) }),
  balancedKumitePool({ classId: CLASS.id, poolId: "p16", pool: 1, entrants: 16, athlete: athlete(2000) }),
  balancedKumitePool({ classId: CLASS.id, poolId: "p128", pool: 2, entrants: 128, athlete: athlete(3000) }),
];
const SIZES = [
  { width: 1366, height: 768 },
  { width: 1920, height: 1080 },
];

const json = (status, body) => ({ status, body: JSON.stringify(body), headers: { "Content-Type": "application/json" } });

/** The header's buttons: their centres are where a scrolled tree must never come in front. */
const HEADER_BUTTONS = ["Logout", "Network Panel"];

/** Relative luminance contrast of two "rgb(r, g, b)" colours. */
function contrast(first, second) {
  const luminance = (colour) => {
    const [r, g, b] = colour.match(/[\d.]+/g).slice(0, 3).map((value) => {
      const c = Number(value) / 255;
      return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const [light, dark] = [luminance(first), luminance(second)].sort((a, b) => b - a);
  return (light + 0.05) / (dark + 0.05);
}

/** Waits until neither the page nor the tree moves from one frame to the next. */
async function settled(page) {
  await page.evaluate(
    () =>
      new Promise((resolve) => {
        const where = () => {
          const tree = document.querySelector("[data-bracket]");
          return [scrollX, scrollY, tree?.scrollLeft, tree?.scrollTop].join();
        };
        let last = where();
        const check = () => {
          const now = where();
          if (now === last) resolve();
          else {
            last = now;
            requestAnimationFrame(check);
          }
        };
        requestAnimationFrame(() => requestAnimationFrame(check));
      }),
  );
}

function scenarios() {
  let stage;
  let program;
  let windows;
  let main;

  before(async () => {
    mkdirSync(SCREENS, { recursive: true });
    stage = await startServiceAndBrowser();
    const { service } = stage;
    service.answer("GET /events", () => json(200, [EVENT]));
    service.answer("GET /events/:event", () => json(200, EVENT));
    service.answer("GET /event-classes/:class", () => json(200, { ...CLASS, drawn_at: "2026-01-06T10:00:00.000000Z", drawn: true }));
    service.answer("GET /events/:event/matches-result", () => json(200, { medals: [] }));
    service.answer("GET /event-classes/:class/tournaments", () => json(200, POOLS));
    // Every other athlete has no picture on the service.
    service.answer("GET /athletes/:athlete/picture", ({ params }) =>
      Number(params.athlete) % 2 === 1 ? json(404, { message: "Not Found" }) : { status: 200, body: GREY_PICTURE, headers: { "Content-Type": "image/png" } },
    );
    ({ program, windows } = await startProgramWithWindows(stage, 20_000));
    main = windows.main;
    await main.setViewportSize(SIZES[0]);
    await signInAndOpenClass(main, EVENT.name, CLASS.name);
  });

  after(async () => {
    await windows?.close();
    await program?.stop();
    await stage?.close();
  });

  const choosePool = async (name, poolId, nodes) => {
    await main.getByRole("tab", { name }).click();
    await main.locator(`[data-bracket="${poolId}"] [data-node]`).nth(nodes - 1).waitFor();
  };

  describe("a pool of 16 at 1366x768", () => {
    test("scrolls in its own area below the tabs, with both scrollbars inside the window, from the top left", async () => {
      await choosePool("Pool 2", "p16", 31);
      const area = await main.locator('[data-bracket="p16"]').evaluate((element) => {
        const box = element.getBoundingClientRect();
        const tabs = document.querySelector('[role="tablist"]').getBoundingClientRect();
        return {
          box: { top: box.top, left: box.left, right: box.right, bottom: box.bottom },
          tabsBottom: tabs.bottom,
          window: { width: innerWidth, height: innerHeight },
          scrolls: { x: element.scrollWidth > element.clientWidth, y: element.scrollHeight > element.clientHeight },
          start: { left: element.scrollLeft, top: element.scrollTop },
          pageScrolls: document.scrollingElement.scrollHeight > innerHeight || document.scrollingElement.scrollWidth > innerWidth,
        };
      });
      assert.ok(area.box.top >= area.tabsBottom, `the area starts at ${area.box.top}, above the tabs' bottom ${area.tabsBottom}`);
      assert.ok(area.box.left >= 0 && area.box.right <= area.window.width, `the area runs from ${area.box.left} to ${area.box.right}`);
      assert.ok(area.box.bottom <= area.window.height, `the area ends at ${area.box.bottom}, below the window`);
      // Both scrollbars are drawn at the area's own edges, so a box inside the window keeps them in view.
      assert.deepEqual(area.scrolls, { x: true, y: true });
      assert.deepEqual(area.start, { left: 0, top: 0 });
      assert.equal(area.pageScrolls, false, "the page scrolls as a whole");
    });

    test("the header's buttons stay in front wherever the tree is scrolled, and every node can be brought into view", async () => {
      const tree = main.locator('[data-bracket="p16"]');
      const box = await tree.boundingBox();
      // The wheel over the tree, as an operator scrolls: whatever scrolls, the tree or the page.
      await main.mouse.move(box.x + box.width / 2, box.y + Math.min(box.height, 300) / 2);
      for (const [right, down] of [[0, 400], [600, 0], [0, 3000], [3000, 3000], [-3000, 0]]) {
        await main.mouse.wheel(right, down);
        await settled(main);
        for (const name of HEADER_BUTTONS) {
          const inFront = await main.getByRole("button", { name }).evaluate((button) => {
            const box = button.getBoundingClientRect();
            const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
            return button === hit || button.contains(hit);
          });
          assert.ok(inFront, `${name} is covered after the wheel moved ${right}, ${down}`);
        }
      }
      const moved = await tree.evaluate((element) => ({ left: element.scrollLeft, top: element.scrollTop }));
      assert.ok(moved.top > 0, "the wheel never scrolled the tree");
      // The final, at the far right in the middle, and the last entrant, at the bottom left.
      for (const id of ["p16-m1", "p16-e16"]) {
        const shown = await main.locator(`[data-node="${id}"]`).evaluate((node) => {
          node.scrollIntoView({ block: "center", inline: "center" });
          const box = node.getBoundingClientRect();
          const area = node.closest("[data-bracket]").getBoundingClientRect();
          return box.top >= area.top && box.bottom <= area.bottom && box.left >= area.left && box.right <= area.right;
        });
        assert.ok(shown, `${id} cannot be scrolled wholly into the tree's area`);
      }
      await tree.evaluate((element) => element.scrollTo(0, 0));
    });

    test("the chosen pool tab stands out; node text is bold; a failed picture shows its fallback alone", async () => {
      const tabs = await main.getByRole("tab").evaluateAll((list) =>
        list.map((tab) => {
          const style = getComputedStyle(tab);
          return { name: tab.textContent, chosen: tab.getAttribute("aria-selected") === "true", bar: style.borderBottomColor, barWidth: parseFloat(style.borderBottomWidth), weight: style.fontWeight };
        }),
      );
      const page = await main.evaluate(() => getComputedStyle(document.body).backgroundColor);
      const [bar, ground] = await main.evaluate((colours) => colours.map((colour) => {
        // Any CSS colour (the page's is oklch) as the sRGB pixel it paints.
        const context = Object.assign(document.createElement("canvas"), { width: 1, height: 1 }).getContext("2d");
        context.fillStyle = colour;
        context.fillRect(0, 0, 1, 1);
        const [r, g, b] = context.getImageData(0, 0, 1, 1).data;
        return `rgb(${r}, ${g}, ${b})`;
      }), [tabs.find((tab) => tab.chosen)?.bar ?? "black", page]);
      const chosen = tabs.filter((tab) => tab.chosen);
      assert.deepEqual(chosen.map((tab) => tab.name), ["Pool 2"]);
      assert.ok(contrast(bar, ground) >= 3, `the chosen tab's bar ${bar} on ${ground}: ${contrast(bar, ground).toFixed(1)}:1`);
      assert.ok(chosen[0].barWidth >= 3, `the chosen tab's bar is ${chosen[0].barWidth} px`);
      assert.ok(Number(chosen[0].weight) > Math.max(...tabs.filter((tab) => !tab.chosen).map((tab) => Number(tab.weight))), "the chosen tab's label is no bolder than the others");

      const nodes = main.locator('[data-bracket="p16"] [data-node]');
      assert.deepEqual([...new Set(await nodes.evaluateAll((list) => list.map((node) => getComputedStyle(node).fontWeight)))], ["700"]);
      // Athletes 2001 (odd: no picture on the service) and 2002 (a picture).
      await main.waitForFunction(() => document.querySelector('[data-node="p16-e2"] img')?.style.visibility === "visible");
      const pictures = await main.evaluate(() =>
        ["p16-e1", "p16-e2"].map((id) => {
          const node = document.querySelector(`[data-node="${id}"]`);
          return { images: node.querySelectorAll("img").length, icons: [...node.querySelectorAll(".bracket-node-fallback")].filter((icon) => getComputedStyle(icon).backgroundImage.includes("data:image/svg")).length };
        }),
      );
      assert.deepEqual(pictures, [
        { images: 0, icons: 1 },
        { images: 1, icons: 0 },
      ]);
    });
  });

  test("screenshots of pools of 8, 16 and 128 at 1366x768 and 1920x1080", async () => {
    for (const size of SIZES) {
      await main.setViewportSize(size);
      for (const [name, poolId, nodes] of [["Pool 1", "p8", 15], ["Pool 2", "p16", 31], ["Pool 3", "p128", 255]]) {
        await choosePool(name, poolId, nodes);
        await main.screenshot({ path: join(SCREENS, `${poolId}-${size.width}x${size.height}.png`) });
        assert.deepEqual(await main.evaluate(textOutsideItsBox), [], `${poolId} at ${size.width}x${size.height}: text reaching outside its box`);
      }
    }
    await main.getByRole("tab", { name: "Pool 2" }).click();
    const tree = main.locator('[data-bracket="p16"]');
    await tree.waitFor();
    await tree.evaluate((element) => element.scrollTo(element.scrollWidth, element.scrollHeight / 2));
    await main.screenshot({ path: join(SCREENS, "p16-scrolled-1920x1080.png") });
  });
}

// A 2x3 grey picture, so that loaded pictures are told from fallbacks in the screenshots.
const GREY_PICTURE = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAIAAAADCAIAAAA2iEnWAAAADklEQVR4nGOYBgYMKBQAbtMKjZS/DdcAAAAASUVORK5CYII=",
  "base64",
);

scenarioFile(import.meta.url, "the class screen's layout", scenarios);
