// A jury phone and an overlay on a venue Wi-Fi that drops for 40 s while the operator moves on to
// the other side: the score sent into the drop is said to be not sent, is never recorded for the
// next performer, and both pages are current within seconds of the network's return, also when
// the phone comes back on a new address.
import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { scenarioFile } from "./harness.mjs";
import { deskSlots, drop, startOver, startWifiStage } from "./wifi-drop.mjs";

const DROP_S = 40;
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

    describe("a 40 s drop while the operator moves on", () => {
      test("same address: both pages current within 5 s, the 8.5 never recorded", async () => {
        await startOver(stage);
        const seen = await drop(stage, { seconds: DROP_S });
        console.log(`figure: ${DROP_S} s drop: phone current after ${seen.current.phone} s, overlay after ${seen.current.overlay} s; said ${JSON.stringify(seen.texts)}`);
        saidOfTheScore(seen);
        assert.ok(seen.current.phone !== null && seen.current.phone <= 5, `the phone was current after ${seen.current.phone} s`);
        assert.ok(seen.current.overlay !== null && seen.current.overlay <= 5, `the overlay was current after ${seen.current.overlay} s`);
        await nothingReachedTheDesk();
      });

      test("a new address: both pages current within 10 s", async () => {
        await startOver(stage);
        const seen = await drop(stage, { seconds: DROP_S, newAddress: "10.53.0.3" });
        console.log(`figure: ${DROP_S} s drop, new address: phone current after ${seen.current.phone} s, overlay after ${seen.current.overlay} s; said ${JSON.stringify(seen.texts)}`);
        saidOfTheScore(seen);
        assert.ok(seen.current.phone !== null && seen.current.phone <= 10, `the phone was current after ${seen.current.phone} s`);
        assert.ok(seen.current.overlay !== null && seen.current.overlay <= 10, `the overlay was current after ${seen.current.overlay} s`);
        await nothingReachedTheDesk();
      });
    });
  },
  { figures: /^figure: / },
);
