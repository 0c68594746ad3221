// @vitest-environment jsdom
import { afterEach, expect, it } from "vitest";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { MantineProvider } from "@mantine/core";
import { RouteError } from "./RouteError";

afterEach(cleanup);

it("shows the error's message only on request, and hides it again", () => {
  window.matchMedia ??= (() => ({ matches: false, addEventListener() {}, removeEventListener() {} })) as unknown as typeof window.matchMedia;
  render(
    <MantineProvider>
      <RouteError error={new Error("store panelMeta: start failed")} />
    </MantineProvider>,
  );
  expect(screen.getByText("Something went wrong!")).toBeTruthy();
  expect(screen.queryByText("store panelMeta: start failed")).toBeNull();
  fireEvent.click(screen.getByRole("button", { name: "Show Error" }));
  expect(screen.getByText("store panelMeta: start failed")).toBeTruthy();
  fireEvent.click(screen.getByRole("button", { name: "Hide Error" }));
  expect(screen.queryByText("store panelMeta: start failed")).toBeNull();
});
