import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { panelWindow, showPanel } from "../../stores";
import { answered, startBridgeStandIn, type BridgeStandIn } from "../../testing/bridgeStandIn";
import { openOrCloseScoreboard } from "./scoreboardWindow";

let bridge: BridgeStandIn;
beforeAll(async () => {
  bridge = await startBridgeStandIn();
});
afterAll(() => bridge.close());

describe("the open button", () => {
  it.each([true, false])("with the flag %s and no scoreboard window, hides the match before the window is made", async (opened) => {
    const shownAtCreation: boolean[] = [];
    bridge.answer(({ command }) => {
      if (command === "plugin:window|get_all_windows") return answered(["main", "controller"]);
      if (command === "plugin:webview|create_webview_window") shownAtCreation.push(showPanel.use.getState().show);
      return answered();
    });
    panelWindow.use.getState().setOpenedState(opened);
    showPanel.use.getState().toggle(true);
    await openOrCloseScoreboard();
    expect(shownAtCreation).toEqual([false]);
    expect(panelWindow.use.getState().opened).toBe(true);
  });
});
