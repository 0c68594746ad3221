// The jury phone and the overlay on a Wi-Fi that drops for 5, 40 and 120 s, and for 40 s with the
// phone back on a new address, against the release program: seconds from the return to a current
// phone and overlay, and what the phone said of the score sent into the drop. The pages follow
// their feeds as they do at a venue (over a WebSocket). With SHOTS=<folder> it also saves the jury
// page at 390x844 for each thing it can say of a score.
//
//     node bench/jury_wifi_drops.mjs [seconds ...]         (default: 5 40 120 40+new)
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { insidePrivateNetwork } from "./private_network.mjs";

insidePrivateNetwork(import.meta.url);
const { deskSlots, drop, startOver, startWifiStage, PHONE_VIEWPORT } = await import("../e2e/wifi-drop.mjs");
const { DESK } = await import("../e2e/phone-network.mjs");
const { eventually } = await import("../e2e/harness.mjs");

const runs = process.argv.length > 2 ? process.argv.slice(2) : ["5", "40", "120", "40+new"];
const stage = await startWifiStage();
let address = 3;
try {
  const shots = process.env.SHOTS;
  const shoot = async (page, name) => {
    if (!shots) return;
    mkdirSync(shots, { recursive: true });
    await page.screenshot({ path: join(shots, `${name}.png`) });
  };
  const status = (page, text) => eventually(async () => (await page.getByTestId("status").innerText()) === text, `the phone does not say ${text}`, 10000);

  if (shots) {
    // The texts of a score that the drops do not show: waiting, ready, chosen, sending, sent, refused.
    const context = await stage.phones.newContext({ viewport: PHONE_VIEWPORT, deviceScaleFactor: 2 });
    const waiting = await context.newPage();
    await waiting.goto(`http://${DESK}:8080/jury?jury=5&key=${stage.keys[5]}`);
    await startOver(stage);
    await shoot(stage.phone, "ready");
    await stage.phone.getByTestId("wholes-8").click();
    await stage.phone.getByTestId("tenths-5").click();
    await status(stage.phone, "Not sent yet");
    await shoot(stage.phone, "not-sent-yet");
    // A post held on its way: "Sending", then the panel changes under it: "Not taken".
    let release;
    const held = new Promise((resolve) => (release = resolve));
    await stage.phone.route("**/jury", async (route) => {
      await held;
      await route.continue();
    });
    await stage.phone.getByTestId("send").click();
    await status(stage.phone, "Sending 8.5…");
    await shoot(stage.phone, "sending");
    const card = stage.controller
      .locator("div")
      .filter({ has: stage.controller.getByRole("table", { name: "AO jury scores" }) })
      .filter({ has: stage.controller.getByRole("button", { name: "Activate" }) })
      .last();
    await card.getByRole("button", { name: "Activate" }).click();
    await eventually(async () => (await stage.phone.getByTestId("color").innerText()) === "AO", "the phone does not show AO");
    release();
    await status(stage.phone, "Not taken: the panel changed");
    await shoot(stage.phone, "not-taken-panel-changed");
    await stage.phone.unroute("**/jury");
    // The juror gives AO's performer a score of its own.
    await stage.phone.getByTestId("wholes-8").click();
    await stage.phone.getByTestId("tenths-5").click();
    await stage.phone.getByTestId("send").click();
    await status(stage.phone, "Sent 8.5");
    await shoot(stage.phone, "sent");
    await shoot(waiting, "waiting-for-the-operator");
    const stale = await context.newPage();
    await stale.goto(`http://${DESK}:8080/jury?jury=2&key=00000000000000000000000000000000`);
    await status(stale, "This link is out of date: open the new one");
    await shoot(stale, "link-out-of-date");
    await context.close();
  }

  for (const run of runs) {
    const seconds = Number(run.replace("+new", ""));
    const newAddress = run.endsWith("+new") ? `10.53.0.${address++}` : null;
    await startOver(stage);
    const pushedBefore = (await deskSlots(stage)).pushed.length;
    const seen = await drop(stage, { seconds, newAddress });
    const desk = await deskSlots(stage);
    desk.pushed = desk.pushed.slice(pushedBefore);
    console.log(
      `${seconds} s drop${newAddress ? ", new address" : ""}: phone current after ${seen.current.phone} s, overlay after ${seen.current.overlay} s;` +
        ` "Not sent" ${seen.notSentAfter} s after the tap; the phone said ${JSON.stringify(seen.texts)};` +
        ` desk J1 AKA ${desk.table.aka}, AO ${desk.table.ao}; 8.5 pushed online: ${desk.pushed.some((t) => Math.abs(t - 8.5) < 1e-6)}`,
    );
    if (shots && run === runs[0]) {
      // The drop's own texts, as they stood: no connection, then the next panel locked.
      await shoot(stage.phone, "locked");
    }
  }
  if (shots) {
    // "Not sent: no connection", shown as the drop leaves it.
    await startOver(stage);
    stage.network.cut();
    await stage.phone.getByTestId("wholes-8").click();
    await stage.phone.getByTestId("tenths-5").click();
    await stage.phone.getByTestId("send").click();
    await status(stage.phone, "Not sent: no connection");
    await shoot(stage.phone, "not-sent-no-connection");
    stage.network.mend();
  }
} finally {
  const code = await stage.close();
  if (code !== 0) console.log(`the program ended with ${code}`);
}
