import { pluginCall } from "./invoke";

/** mailto, tel, http and https addresses, in the system's own program. */
export const openUrl = (url: string) => pluginCall<null>("opener", "open_url", { url });
export const revealItemInDir = (path: string) => pluginCall<null>("opener", "reveal_item_in_dir", { path });
