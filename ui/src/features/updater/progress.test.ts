import { describe, expect, it } from "vitest";
import type { DownloadEvent } from "../../platform";
import { applyDownloadEvent, downloadPercentage, INITIAL_PROGRESS } from "./progress";

const run = (events: DownloadEvent[]) => events.reduce(applyDownloadEvent, { ...INITIAL_PROGRESS, opened: true });

describe("update progress", () => {
  it.each<[string, DownloadEvent[], number | null]>([
    ["999 of 1000 bytes", [{ event: "Started", data: { contentLength: 1000 } }, { event: "Progress", data: { chunkLength: 999 } }], 99.9],
    [
      "pieces add up",
      [
        { event: "Started", data: { contentLength: 400 } },
        { event: "Progress", data: { chunkLength: 100 } },
        { event: "Progress", data: {} },
        { event: "Progress", data: { chunkLength: 100 } },
      ],
      50,
    ],
    ["a size not announced", [{ event: "Started", data: {} }, { event: "Progress", data: { chunkLength: 5 } }], null],
    [
      "finished",
      [{ event: "Started", data: { contentLength: 10 } }, { event: "Progress", data: { chunkLength: 10 } }, { event: "Finished" }],
      null,
    ],
  ])("%s", (_, events, expected) => {
    expect(downloadPercentage(run(events))).toBe(expected);
  });
});
