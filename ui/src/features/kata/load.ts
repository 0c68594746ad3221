import { kataMatch, panelConfig } from "../../stores";
import { sendLoadedSideToDevices } from "./jury/devices";
import type { KataBracketInformation } from "./record";
import { reloadedKataMatch } from "./sides";

/**
 * The kata view's own load steps, before the frame's common ones: the store rebuilt from the record
 * in one update, then every jury device set to AKA. The devices are told without waiting, so the
 * scoreboard lines, the timer and the followed store follow at once.
 */
export function loadKataMatch(info: KataBracketInformation): void {
  const juryCount = panelConfig.use.getState().juryCount;
  kataMatch.use.getState().setAllValue((state) => reloadedKataMatch(info, state, juryCount));
  void sendLoadedSideToDevices(info);
}
