import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { apiClient } from "../../../api";
import { kataMatch, panelConfig } from "../../../stores";
import { answered, gate, startBridgeStandIn, type BridgeCall, type BridgeStandIn } from "../../../testing/bridgeStandIn";
import { chooseFlags, confirmScore, storedDeviceScore } from "./juryActions";

// Another match loaded while a chain waits on the native side: nothing the chain does afterwards
// may reach the new match, its devices or its stored total, and the old match's total is never
// cleared by a write that found the side changed.

let bridge: BridgeStandIn;
const store = () => kataMatch.use.getState();

beforeAll(async () => {
  bridge = await startBridgeStandIn();
  apiClient.setBase("http://service.test");
});
afterAll(() => bridge.close());

beforeEach(() => {
  bridge.calls.length = 0;
  panelConfig.use.getState().setValue({ juryCount: 5 });
  store().setActive("aka");
  for (const [side, bracketId] of [["aka", "old-aka"], ["ao", "old-ao"]] as const)
    store().setValue(side, () => ({ bracketId, scores: Array.from({ length: 7 }, () => ({ id: null, value: null, locked: false })), totalScore: null, total_score: null }));
});

/** Answers every call at once, except the first one `holds` picks, which waits for the gate. */
function holdFirst(holds: (call: BridgeCall) => boolean) {
  const held = gate();
  const reached = gate();
  let holding = true;
  bridge.answer(async (call) => {
    if (holding && holds(call)) {
      holding = false;
      reached.open();
      await held.opened;
    }
    if (call.command === "update_score")
      return answered({ id: `s-${String(call.args.jury)}`, jury: call.args.jury, kata_bracket_id: call.args.bracketId, tech: null, atlh: null, locked: true });
    if (call.command.startsWith("plugin:http|")) return { status: 500, text: "no service here" };
    return answered();
  });
  return { reached: reached.opened, release: held.open };
}

/** What was sent once the new match was loaded: commands by name and the service pushes by address. */
const sentAfter = (index: number) =>
  bridge.calls.slice(index).map(({ command, args }) => (command === "plugin:http|fetch" ? `push ${(args.request as { url: string }).url}` : command));

const loadAnotherMatch = () => {
  store().setValue("aka", () => ({ bracketId: "new-aka" }));
  store().setValue("ao", () => ({ bracketId: "new-ao" }));
};

describe("a match loaded while a jury chain waits", () => {
  it("an operator's score is not told to the new match's devices", async () => {
    const { reached, release } = holdFirst((call) => call.command === "update_score");
    const confirming = confirmScore("aka", 2, 85, () => undefined);
    await reached;
    loadAnotherMatch();
    const switched = bridge.calls.length;
    release();
    await confirming;
    expect(sentAfter(switched)).toEqual([]);
  });

  it("the flags' second total goes to the match they were chosen for, or nowhere", async () => {
    store().setAllValue(() => ({ flags: 5 }));
    const { reached, release } = holdFirst((call) => call.command === "update_total_score");
    const choosing = chooseFlags("aka", 3);
    await reached;
    loadAnotherMatch();
    release();
    await choosing;
    const totals = bridge.calls.filter(({ command }) => command === "update_total_score").map(({ args }) => args);
    expect(totals).toEqual([{ bracketId: "old-aka", totalScore: 3, juries: 5 }]);
  });
});

describe("a device's score the desk has stored", () => {
  const record = (jury: number, bracketId: string) => ({ id: `s-${jury}`, jury, kata_bracket_id: bracketId, tech: 0.8, atlh: null, locked: true });

  it("fills the seat of the side it was given for, active or not, and shows the total the desk stored with it", () => {
    holdFirst(() => false);
    store().setValue("ao", (side) => ({ scores: side.scores.map((seat, i) => (i < 4 ? { id: `o-${i}`, value: 80, locked: true } : seat)) }));
    // The desk's total, not one the window works out (which would be 24.0 here): the desk's rule holds.
    storedDeviceScore({ jury: 5, score: 80, side: "ao", bracketId: "old-ao", records: [record(5, "old-ao")], total: 23.9 });
    expect(store().ao.scores[4]).toEqual({ id: "s-5", value: 80, locked: true });
    expect(store().ao).toMatchObject({ totalScore: 23.9, total_score: 23.9 });
    expect(store().aka.scores[4]?.value).toBeNull();
    // The window stores no total of its own; what the service is owed goes out from the desk's list.
    expect(sentAfter(0).filter((sent) => sent !== "list_owed_pushes")).toEqual([]);
  });

  it("for a match loaded no more: the new match is left alone", () => {
    holdFirst(() => false);
    loadAnotherMatch();
    storedDeviceScore({ jury: 2, score: 80, side: "aka", bracketId: "old-aka", records: [record(2, "old-aka")], total: null });
    expect(store().aka.scores[1]?.value).toBeNull();
    expect(store().aka.bracketId).toBe("new-aka");
  });
});
