import type { DownloadEvent } from "../../platform";

/** What the update dialog shows, held by the home screen while it is shown. */
export interface UpdateProgress {
  opened: boolean;
  /** The announced size in bytes; 0 when not announced. */
  total: number;
  downloaded: number;
  /** The download has ended and installation has begun. */
  finished: boolean;
}

export const INITIAL_PROGRESS: UpdateProgress = { opened: false, total: 0, downloaded: 0, finished: false };

export function applyDownloadEvent(progress: UpdateProgress, event: DownloadEvent): UpdateProgress {
  switch (event.event) {
    case "Started":
      return { ...progress, total: event.data.contentLength ?? 0 };
    case "Progress":
      return { ...progress, downloaded: progress.downloaded + (event.data.chunkLength ?? 0) };
    case "Finished":
      return { ...progress, finished: true };
  }
}

/** The exact percentage while the download runs with a known size, else null (nothing shown). */
export function downloadPercentage(progress: UpdateProgress): number | null {
  if (progress.finished || progress.total <= 0) return null;
  return (progress.downloaded / progress.total) * 100;
}
