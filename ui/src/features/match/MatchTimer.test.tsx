// @vitest-environment jsdom
import { expect, it } from "vitest";
import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { MantineProvider } from "@mantine/core";
import { timerPanel } from "../../stores";
import { MatchTimer } from "./MatchTimer";
import { RENDER_BUDGET_MS } from "../../testing/componentPage";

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
