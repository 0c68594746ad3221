// A jury phone and an overlay on a venue Wi-Fi that drops for 40 s or 120 s while the operator moves
// on to the other side: the score sent into the drop is said to be not sent, is never recorded for
// the next performer, and both pages are current within seconds of the network's return, also when
// the phone comes back on a new address.
import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { scenarioFile } from "./harness.mjs";
import { deskSlots, drop, givenUpThenNewer, startOver, startWifiStage } from "./wifi-drop.mjs";

// The page's time limit is 5 s; the rest is a loaded machine's slack.
const NOT_SENT_WITHIN_S = 7;

scenarioFile(
  import.meta.url,
  "jury phone and overlay on a Wi-Fi that drops",
  () => {
    let stage;

    before(async () => {
      stage = await startWifiStage();
    });

    after(async () => {
      if (stage) assert.equal(await stage.close(), 0, "the program stops cleanly");
    });

    const saidOfTheScore = (seen) => {
      assert.ok(seen.notSentAfter !== null && seen.notSentAfter <= NOT_SENT_WITHIN_S, `the phone said "Not sent" after ${seen.notSentAfter} s: ${seen.texts}`);
      const sent = seen.texts.filter((text) => text.startsWith("Sent "));
      assert.deepEqual(
        sent.filter((text) => text !== "Sent 8.5"),
        [],
        `the phone named a score it did not send: ${seen.texts}`,
      );
    };

    const nothingReachedTheDesk = async () => {
      const desk = await deskSlots(stage);
      assert.deepEqual(desk.table, { aka: "-", ao: "6.4" }, "the operator's table holds the score sent into the drop");
      assert.equal(desk.stored.aka, null);
      assert.ok(Math.abs(desk.stored.ao - 6.4) < 1e-6, `AO's J1 is stored as ${desk.stored.ao}`);
      assert.ok(!desk.pushed.some((tech) => Math.abs(tech - 8.5) < 1e-6), "the score sent into the drop reached the online service");
    };

    describe("a score given up on and a newer one after the return", () => {
      test("the desk ends with the newer, and the phone with what the desk holds", async () => {
        await startOver(stage);
        const seen = await givenUpThenNewer(stage, { seconds: 25, first: 76, second: 80 });
        console.log(`figure: given up 7.6, then 8.0 after a 25 s drop: the desk holds ${seen.stored}, the phone shows ${JSON.stringify(seen.shows)}; said ${JSON.stringify(seen.texts)}`);
        assert.equal(seen.stored, 80, `the desk holds ${seen.stored}: ${JSON.stringify(seen)}`);
        assert.equal(seen.table, "8.0");
        assert.equal(seen.shows.display, "8.0");
        assert.ok(seen.texts.includes("Sent 8.0"), `the phone did not confirm the newer score: ${seen.texts}`);
        assert.ok(!seen.texts.includes("Sent 7.6"), `the phone confirmed the given-up score: ${seen.texts}`);
      });
    });

    // A drop of 40 s, and one of 120 s, long enough for every connection attempt the browser
    // kept from before to wait out a minute of TCP's back-off: the pages must not depend on one.
    const drops = [
      { title: "a 40 s drop, same address: both pages current within 5 s", seconds: 40, within: 5 },
      { title: "a 40 s drop, a new address: both pages current within 10 s", seconds: 40, within: 10, newAddress: "10.53.0.3" },
      { title: "a 120 s drop, same address: both pages current within 5 s", seconds: 120, within: 5 },
    ];
    describe("a drop while the operator moves on: the 8.5 never recorded", () => {
      for (const { title, seconds, within, newAddress } of drops) {
        test(title, async () => {
          await startOver(stage);
          const seen = await drop(stage, { seconds, newAddress });
          console.log(
            `figure: ${seconds} s drop${newAddress ? ", new address" : ""}: phone current after ${seen.current.phone} s, overlay after ${seen.current.overlay} s; said ${JSON.stringify(seen.texts)}`,
          );
          saidOfTheScore(seen);
          assert.ok(seen.current.phone !== null && seen.current.phone <= within, `the phone was current after ${seen.current.phone} s`);
          assert.ok(seen.current.overlay !== null && seen.current.overlay <= within, `the overlay was current after ${seen.current.overlay} s`);
          await nothingReachedTheDesk();
        });
      }
    });
  },
  { figures: /^figure: / },
);
