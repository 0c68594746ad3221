import { onNativeEvent } from "./events";
import { pluginCall } from "./invoke";

// The updater facility (the start window's only). The shell asks the release feed, downloads,
// verifies the signature against the built-in key and installs; the download's events reach the
// calling window as "updater://download" while download_and_install runs.

export interface Update {
  currentVersion: string;
  version: string;
  date: string;
  body: string;
}

export type DownloadEvent =
  | { event: "Started"; data: { contentLength?: number } }
  | { event: "Progress"; data: { chunkLength?: number } }
  | { event: "Finished" };

const DOWNLOAD_EVENT = "updater://download";

/** Resolves with the newer release the feed offers, or null when there is none. */
export const checkForUpdate = () => pluginCall<Update | null>("updater", "check");

/** Downloads, verifies and installs the release the last check found; rejects with the reason. */
export async function downloadAndInstall(onEvent: (event: DownloadEvent) => void): Promise<void> {
  const stop = onNativeEvent<DownloadEvent>(DOWNLOAD_EVENT, ({ payload }) => onEvent(payload));
  try {
    await pluginCall<null>("updater", "download_and_install");
  } finally {
    stop();
  }
}
