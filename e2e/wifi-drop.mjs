// A jury phone and an overlay on a Wi-Fi that drops, against the headless program on the desk: the
// stage the browser test and the drop benchmark share. The phone is jury 1's page at 390x844, the
// overlay the stream page; both run in a Chromium on the phones' own network (phone-network.mjs).
// A drop: the link is cut, a second later the juror sends 8.5 for AKA's performer, the operator
// meanwhile activates AO and sets jury 1's slot to 6.4 (which locks it); the link comes back after
// the drop, with the phone on the same address or a new one.
import { eventually, startProgramWithWindows, startServiceAndBrowser } from "./harness.mjs";
import { juryKeys, seedKataMatch } from "./kata-jury-match.mjs";
import { DESK, startPhoneBrowser, startPhoneNetwork } from "./phone-network.mjs";

const FIRST_LOAD_MS = 30_000;
export const PHONE_VIEWPORT = { width: 390, height: 844 };

const AKA = "Performer 4";
const AO = "Performer 5";

export async function startWifiStage() {
  const stage = { desk: null, program: null, windows: null, network: null, phones: null };
  stage.close = async () => {
    await stage.phones?.close();
    stage.network?.close();
    await stage.windows?.close();
    const code = stage.program ? await stage.program.stop() : 0;
    await stage.desk?.close();
    return code;
  };
  try {
    // The phones' network first: a desk whose addresses change has its browser fail every request
    // in flight with "network changed", the operator window's first load among them.
    stage.network = await startPhoneNetwork();
    stage.desk = await startServiceAndBrowser();
    ({ program: stage.program, windows: stage.windows } = await startProgramWithWindows(stage.desk, FIRST_LOAD_MS));
    await stage.windows.main.waitForFunction(() => window.quorvanelStores !== undefined);
    await seedKataMatch(stage.program);
    stage.keys = await juryKeys(stage.program);
    stage.key = stage.keys[1];
    stage.phones = await startPhoneBrowser(stage.network);
    await stage.program.bridge(`/__bridge/invoke/${encodeURIComponent("plugin:webview|create_webview_window")}`, {
      options: { label: "controller", url: "/controller?type=kata&bracket=kp-2", title: "Operator", maximized: true },
    });
    stage.controller = await stage.windows.window("controller");
    await stage.controller.getByRole("table", { name: "AKA jury scores" }).waitFor({ timeout: FIRST_LOAD_MS });
    const phoneContext = await stage.phones.newContext({ viewport: PHONE_VIEWPORT, deviceScaleFactor: 2 });
    stage.phone = await phoneContext.newPage();
    stage.phone.setDefaultTimeout(5000);
    await stage.phone.goto(`http://${DESK}:8080/jury?jury=1&key=${stage.key}`);
    // Every text the page gives its status, with the time it was given.
    await stage.phone.evaluate(() => {
      window.statusTexts = [];
      const status = document.getElementById("status");
      new MutationObserver(() => window.statusTexts.push({ at: Date.now(), text: status.textContent })).observe(status, {
        childList: true,
        characterData: true,
        subtree: true,
      });
    });
    const overlayContext = await stage.phones.newContext({ viewport: { width: 1280, height: 720 } });
    stage.overlay = await overlayContext.newPage();
    stage.overlay.setDefaultTimeout(5000);
    await stage.overlay.goto(`http://${DESK}:8080/stream`);
  } catch (error) {
    await stage.close();
    throw error;
  }
  return stage;
}

const table = (stage, side) => stage.controller.getByRole("table", { name: `${side.toUpperCase()} jury scores` });
const cell = (stage, side, jury) => table(stage, side).locator(`td[data-jury="${jury}"]`);

/** The side card's Activate button: the innermost block that holds both it and the side's table. */
async function activate(stage, side) {
  const card = stage.controller
    .locator("div")
    .filter({ has: table(stage, side) })
    .filter({ has: stage.controller.getByRole("button", { name: "Activate" }) })
    .last();
  await card.getByRole("button", { name: "Activate" }).click();
  await eventually(() => stage.controller.evaluate((s) => window.quorvanelStores.kataMatch.getState().active === s, side), `${side} is not active`);
}

async function setByHand(stage, side, jury, points) {
  await table(stage, side).getByRole("button", { name: `Edit J${jury}` }).click();
  const dialog = stage.controller.getByRole("dialog", { name: `Edit Jury ${jury}'s Score` });
  await dialog.getByRole("textbox", { name: "Score" }).fill(points);
  await dialog.getByRole("button", { name: "Confirm" }).click();
  await dialog.waitFor({ state: "detached" });
  await eventually(async () => (await cell(stage, side, jury).innerText()) === points, `J${jury} of ${side} does not read ${points}`);
}

const phoneShows = async (page, { who, color, display, status }) =>
  (await page.getByTestId("participant").innerText()) === who &&
  (await page.getByTestId("color").innerText()) === color &&
  (await page.getByTestId("display").innerText()) === display &&
  (await page.getByTestId("status").innerText()) === status;

const overlayShows = async (page, who, gone) => {
  const text = await page.locator("#root").innerText();
  return text.includes(who) && !text.includes(gone);
};

/** Back to AKA with jury 1's slot empty, both pages showing it. */
export async function startOver(stage) {
  await activate(stage, "aka");
  if ((await cell(stage, "aka", 1).innerText()) !== "-") await table(stage, "aka").getByRole("button", { name: "Delete J1" }).click();
  await eventually(async () => (await cell(stage, "aka", 1).innerText()) === "-", "AKA's J1 is not empty");
  await eventually(() => phoneShows(stage.phone, { who: AKA, color: "AKA", display: "7.0", status: "Ready" }), "the phone does not show AKA, ready", 10000);
  await eventually(() => overlayShows(stage.overlay, AKA, AO), "the overlay does not show AKA", 10000);
}

/**
 * From now on the page records in `window.currentSince` when it last came to show `wanted`, null
 * while it does not: the page's own time, not the later moment a test on a loaded machine gets round
 * to looking. The phone is current when its four fields read as wanted, the overlay when its text
 * names `wanted.who` and not `wanted.gone`.
 */
function recordWhenCurrent(page, wanted) {
  return page.evaluate((w) => {
    const shows = () => {
      if (w.gone === undefined) return ["who", "color", "display", "status"].every((id) => document.getElementById(id).innerText === w[id]);
      const text = document.getElementById("root").innerText;
      return text.includes(w.who) && !text.includes(w.gone);
    };
    window.currentSince = null;
    const check = () => {
      if (!shows()) window.currentSince = null;
      else if (window.currentSince === null) window.currentSince = Date.now();
    };
    window.currentWatch?.disconnect();
    window.currentWatch = new MutationObserver(check);
    window.currentWatch.observe(document.body, { childList: true, characterData: true, subtree: true });
    check();
  }, wanted);
}

/**
 * One drop of `seconds`, the phone back on `newAddress` when given. Resolves with what was seen:
 * seconds from the return to a current phone and overlay, the texts the phone gave its status from
 * the tap on, and how long it took to say the score was not sent.
 */
export async function drop(stage, { seconds, newAddress = null }) {
  const { phone, overlay, network } = stage;
  const sentAt = await phone.evaluate(() => window.statusTexts.length);
  await recordWhenCurrent(phone, { who: AO, color: "AO", display: "6.4", status: "Locked" });
  await recordWhenCurrent(overlay, { who: AO, gone: AKA });
  network.cut();
  const cutAt = Date.now();
  await new Promise((resolve) => setTimeout(resolve, 1000));
  await phone.getByTestId("wholes-8").click();
  await phone.getByTestId("tenths-5").click();
  const tappedAt = Date.now();
  await phone.getByTestId("send").click();
  // The operator moves on meanwhile, as at a real tatami.
  await activate(stage, "ao");
  await setByHand(stage, "ao", 1, "6.4");
  const notSent = await eventually(
    () => phone.evaluate((from) => window.statusTexts.slice(from).find((s) => s.text === "Not sent: no connection"), sentAt),
    "the phone never said the score was not sent",
    Math.max(0, cutAt + seconds * 1000 - Date.now()) + 2000,
  ).catch(() => null);
  if (newAddress) network.moveTo(newAddress);
  await new Promise((resolve) => setTimeout(resolve, Math.max(0, cutAt + seconds * 1000 - Date.now())));
  network.mend();
  const backAt = Date.now();
  const current = { phone: null, overlay: null };
  const limit = backAt + 150_000;
  while ((current.phone === null || current.overlay === null) && Date.now() < limit) {
    if (current.phone === null && (await phoneShows(phone, { who: AO, color: "AO", display: "6.4", status: "Locked" })))
      current.phone = (Date.now() - backAt) / 1000;
    if (current.overlay === null && (await overlayShows(overlay, AO, AKA))) current.overlay = (Date.now() - backAt) / 1000;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  // When each page itself came to show it.
  for (const [name, page] of [["phone", phone], ["overlay", overlay]]) {
    const since = await page.evaluate(() => window.currentSince);
    if (current[name] !== null && since !== null) current[name] = Math.max(0, since - backAt) / 1000;
  }
  // Bytes the phone sent into the drop may still be on their way (the kernel retransmits what an
  // abandoned request had written); the desk is judged once none are left.
  await eventually(() => network.unacknowledged().length === 0, "the phone's bytes are still not acknowledged", 60_000).catch((error) => {
    throw new Error(`${error.message}: ${JSON.stringify(network.unacknowledged())}; current after the return ${JSON.stringify(current)}`);
  });
  const texts = await phone.evaluate((from) => window.statusTexts.slice(from).map((s) => s.text), sentAt);
  return {
    current,
    notSentAfter: notSent ? (notSent.at - tappedAt) / 1000 : null,
    texts: texts.filter((text, i) => text !== texts[i - 1]),
  };
}

/** The operator's window and the database after a drop: AO's J1 is the 6.4, AKA's J1 still empty. */
export async function deskSlots(stage) {
  const info = await stage.program.bridge("/__bridge/invoke/get_kata_bracket_information", { bracketId: "kp-2" });
  const stored = (side) => Object.fromEntries(info.bracket[side].scores.map((s) => [s.jury, s.tech]));
  return {
    table: { aka: await cell(stage, "aka", 1).innerText(), ao: await cell(stage, "ao", 1).innerText() },
    stored: { aka: stored("aka")[1] ?? null, ao: stored("ao")[1] ?? null },
    pushed: stage.desk.service.requestsTo("PUT", "/kata-brackets/:id/score/:scoreId").map((r) => r.body.tech),
  };
}

/**
 * A score the page gave up on, and a newer one after the link's return: the link is cut, the juror
 * sends `first` (the page says "Not sent: no connection" after 5 s; its bytes stay queued in the
 * kernel of a kept-alive connection), the link comes back after `seconds`, and the juror sends
 * `second`. Resolves once none of the phone's bytes are left unacknowledged, with what the desk holds
 * for AKA's J1, what the phone shows, and the texts it said.
 */
export async function givenUpThenNewer(stage, { seconds, first, second }) {
  const { phone, network } = stage;
  const from = await phone.evaluate(() => window.statusTexts.length);
  const type = async (tenths) => {
    await phone.getByTestId(`wholes-${Math.floor(tenths / 10)}`).click();
    await phone.getByTestId(`tenths-${tenths % 10}`).click();
  };
  network.cut();
  const cutAt = Date.now();
  await new Promise((resolve) => setTimeout(resolve, 1000));
  await type(first);
  await phone.getByTestId("send").click();
  await eventually(
    () => phone.evaluate((since) => window.statusTexts.slice(since).some((s) => s.text === "Not sent: no connection"), from),
    "the phone never gave the first score up",
    10_000,
  );
  await new Promise((resolve) => setTimeout(resolve, Math.max(0, cutAt + seconds * 1000 - Date.now())));
  network.mend();
  await eventually(async () => (await phone.getByTestId("send").isEnabled()) || (await phone.getByTestId("status").innerText()).startsWith("Locked"), "the phone is not free again", 15_000);
  if (await phone.getByTestId("send").isEnabled()) {
    await type(second);
    await phone.getByTestId("send").click();
  }
  await eventually(
    () => phone.evaluate((since) => window.statusTexts.slice(since).some((s) => /^(Sent|Not taken)/.test(s.text)), from),
    "the phone said nothing of the second score",
    10_000,
  ).catch(() => null);
  await eventually(() => network.unacknowledged().length === 0, "the phone's bytes are still not acknowledged", 90_000);
  // A late copy that reached the desk has been decided by now; give its answer a moment.
  await new Promise((resolve) => setTimeout(resolve, 1000));
  const info = await stage.program.bridge("/__bridge/invoke/get_kata_bracket_information", { bracketId: "kp-2" });
  const stored = info.bracket.aka.scores.find((s) => s.jury === 1)?.tech ?? null;
  const texts = await phone.evaluate((since) => window.statusTexts.slice(since).map((s) => s.text), from);
  return {
    stored: stored === null ? null : Math.round(stored * 10),
    shows: { display: await phone.getByTestId("display").innerText(), status: await phone.getByTestId("status").innerText() },
    table: await cell(stage, "aka", 1).innerText(),
    texts: texts.filter((text, i) => text !== texts[i - 1]),
  };
}
