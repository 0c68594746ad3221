// A window's calls cut off by the desk's own network changing (its Wi-Fi drops, a new lease): the
// browser then fails every request it has in flight, loopback ones to the program too, whether or
// not the program has run the call. Here the first send of each store change reaches the program
// and runs, and its answer is cut off on the way back, as such a change does: the window sends it
// again under the same call id, is answered, and reports nothing lost.
import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { eventually, scenarioFile, startProgramWithWindows, startServiceAndBrowser, storesFollowNative } from "./harness.mjs";

const CHANGES = 20;

scenarioFile(import.meta.url, "a window's calls cut off by a network change", () => {
  let stage;
  let program;
  let windows;
  let main;

  before(async () => {
    stage = await startServiceAndBrowser();
    ({ program, windows } = await startProgramWithWindows(stage, 20_000));
    main = windows.main;
    await storesFollowNative(main, program);
  });

  after(async () => {
    await windows?.close();
    if (program) assert.equal(await program.stop(), 0, "the program stops cleanly");
    await stage?.close();
  });

  describe("store changes whose first answers never reach the window", () => {
    test("each is sent again under its id and answered, and none is reported lost", async () => {
      const errors = [];
      main.on("console", (message) => {
        if (message.type() === "error") errors.push(message.text());
      });
      // The id of every send of a store change, in order.
      const sends = [];
      const cut = new Set();
      await main.route("**/__bridge/store/patch", async (route) => {
        const id = route.request().headers()["x-bridge-call"];
        sends.push(id);
        if (cut.has(id)) return route.continue();
        cut.add(id);
        // The program runs the call; its answer is lost on the way back.
        await route.fetch();
        await route.abort("internetdisconnected");
      });
      try {
        for (let change = 1; change <= CHANGES; change += 1) {
          await main.evaluate((tatami) => window.quorvanelStores.panelMeta.getState().setValue(() => ({ tatami })), `tatami ${change}`);
        }
        await eventually(() => sends.length >= 2 * CHANGES, `${sends.length} sends of ${CHANGES} changes`, 30_000);
      } finally {
        await main.unroute("**/__bridge/store/patch");
      }
      assert.equal(cut.size, CHANGES, "a store change was never sent");
      assert.ok(sends.every((id) => /^[0-9A-Za-z_-]{1,64}$/.test(id ?? "")), `a send without a valid id: ${sends}`);
      assert.equal(sends.length, 2 * CHANGES, "each change was sent more than twice");
      assert.equal((await program.bridge("/__bridge/store/load", { store: "panelMeta" }))?.tatami, `tatami ${CHANGES}`);
      assert.deepEqual(errors.filter((text) => !text.startsWith("Failed to load resource")), [], "a window call was reported lost");
    });
  });
});
