import { readBridgeToken } from "./bridge";
import { openEventStream } from "./events";
import { installCloseRequests } from "./windows";
import { installHeadlessDialogs } from "./dialogs";
import { followWebStorage, loadWebStorage } from "./webStorage";
import { startAssetSession } from "./assets";

/**
 * Everything a page needs of the native side before it renders: the token, the event stream (open
 * before anything subscribes, so no change after the start is missed), the close and dialog roads,
 * the web storage read whole, and the asset cookie. A step that fails is logged; the page still
 * renders and works with what it has.
 */
export async function startPlatform(): Promise<void> {
  if (readBridgeToken() === null) {
    console.error("no bridge token in the page's address: native calls will fail");
    return;
  }
  installCloseRequests();
  installHeadlessDialogs();
  followWebStorage();
  const steps = await Promise.allSettled([openEventStream(), loadWebStorage(), startAssetSession()]);
  for (const step of steps) if (step.status === "rejected") console.error("page start", step.reason);
}
