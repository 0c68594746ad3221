// @vitest-environment jsdom
import { afterAll, beforeAll, expect, it } from "vitest";
import { cleanup, render, waitFor } from "@testing-library/react";
import { panelMeta } from "../../../stores";
import { startBridgeStandIn, type BridgeStandIn } from "../../../testing/bridgeStandIn";
import { useSignalSounds } from "./signalSounds";

let bridge: BridgeStandIn;
beforeAll(async () => {
  bridge = await startBridgeStandIn();
  panelMeta.use.getState().setValue((meta) => ({ ...meta, sounds: { addingScore: true, addingWarning: true } }));
});
afterAll(async () => {
  cleanup();
  await bridge.close();
});

function Side({ score, penalty, matchKey }: { score: number; penalty: string | null; matchKey: string }) {
  useSignalSounds(score, penalty, matchKey);
  return null;
}

const played = () => bridge.calls.filter((call) => call.command === "play_audio").map((call) => call.args.filename);

it("a rise within one match plays its sound; the values of another match, shown next, play none", async () => {
  const { rerender } = render(<Side score={0} penalty={null} matchKey="m1" />);
  rerender(<Side score={2} penalty={null} matchKey="m1" />);
  await waitFor(() => expect(played()).toEqual(["added-score.wav"]));

  // The operator returns to a match that stands higher than the one shown: nothing was scored.
  rerender(<Side score={5} penalty="C1" matchKey="m2" />);
  rerender(<Side score={6} penalty="C1" matchKey="m2" />);
  await waitFor(() => expect(played()).toHaveLength(2));
  // Whatever the switch would have sent was sent before the second rise's sound.
  await new Promise((resolve) => setTimeout(resolve, 300));
  expect(played()).toEqual(["added-score.wav", "added-score.wav"]);
});
