// @vitest-environment jsdom
import { afterEach, expect, it } from "vitest";
import { cleanup, configure, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { MantineProvider } from "@mantine/core";
import { timerPanel } from "../../stores";
import { MatchTimer } from "./MatchTimer";

window.matchMedia ??= (() => ({ matches: false, addEventListener() {}, removeEventListener() {} })) as unknown as typeof window.matchMedia;
globalThis.ResizeObserver ??= class {
  observe() {}
  unobserve() {}
  disconnect() {}
};
afterEach(cleanup);

// The first render of the component kit with its dialogs takes seconds on a busy machine.
const RENDER_BUDGET_MS = 30_000;
configure({ asyncUtilTimeout: 10_000 });

it("the reset question closes once the timer is reset, and opens again on the next press", async () => {
  timerPanel.use.getState().setStartTime(120_000);
  timerPanel.use.getState().toggle(null, 30_000);
  render(
    <MantineProvider>
      <MatchTimer kind="kumite" id="m1" />
    </MantineProvider>,
  );
  const question = "Are you sure you want to reset the timer?";
  fireEvent.click(screen.getByRole("button", { name: "Reset timer" }));
  fireEvent.click(await screen.findByRole("button", { name: "Reset" }));
  expect(timerPanel.use.getState().remainingTime).toBe(120_000);
  await waitFor(() => expect(screen.queryByText(question)).toBeNull());
  fireEvent.click(screen.getByRole("button", { name: "Reset timer" }));
  expect(await screen.findByText(question)).toBeTruthy();
}, RENDER_BUDGET_MS);
