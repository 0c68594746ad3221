// @vitest-environment jsdom
import { afterEach, beforeAll, expect, it, vi } from "vitest";
import { cleanup, render, screen } from "@testing-library/react";
import { MantineProvider } from "@mantine/core";
import { QueryClientProvider } from "@tanstack/react-query";
import { RouterProvider, createMemoryHistory, createRouter } from "@tanstack/react-router";
import { router } from "./router";
import { createQueryClient } from "../components/queryClient";
import { theme } from "../components/theme";

// The route table in a page without a native side: every bridge call fails (and is logged), which
// the screens outlive.

// The screens' modules are loaded here, before any test: the first import of a screen transforms
// most of the interface, which on a busy machine takes longer than a test may wait for its text.
beforeAll(async () => {
  const screens = Object.values(router.routesById).map((route) => route.options.component as { preload?: () => Promise<void> } | undefined);
  await Promise.all(screens.map((component) => component?.preload?.()));
}, 120_000);

beforeAll(() => {
  window.matchMedia ??= ((query: string) => ({
    matches: false,
    media: query,
    onchange: null,
    addEventListener: () => {},
    removeEventListener: () => {},
    addListener: () => {},
    removeListener: () => {},
    dispatchEvent: () => false,
  })) as typeof window.matchMedia;
  globalThis.ResizeObserver ??= class {
    observe() {}
    unobserve() {}
    disconnect() {}
  };
  window.scrollTo = () => {};
  vi.spyOn(console, "error").mockImplementation(() => {});
});

afterEach(cleanup);

const rows: [path: string, text: string][] = [
  ["/", "Application Events"],
  ["/panel", "Scoreboard"],
  ["/panel/", "Scoreboard"],
  ["/1/2/3/4", "Not Found"],
];

function renderAt(path: string) {
  const atPath = createRouter({ routeTree: router.routeTree, history: createMemoryHistory({ initialEntries: [path] }) });
  render(
    <MantineProvider theme={theme} forceColorScheme="dark">
      <QueryClientProvider client={createQueryClient()}>
        <RouterProvider router={atPath} />
      </QueryClientProvider>
    </MantineProvider>,
  );
}

it.each(rows)("%s shows %s", async (path, text) => {
  renderAt(path);
  expect(await screen.findByText(text, {}, { timeout: 4000 })).toBeTruthy();
});

it.each(["/controller?type=kata&bracket=x", "/controller/"])(
  "%s is the operator window, which draws nothing while its match has not answered",
  async (path) => {
    renderAt(path);
    // The providers' warning shows the route stands; no match came, so no frame either.
    await screen.findByLabelText("Sign-in warning", {}, { timeout: 4000 });
    expect(screen.queryByText("Not Found")).toBeNull();
    expect(screen.queryByRole("heading")).toBeNull();
    expect(screen.queryByRole("banner")).toBeNull();
  },
);

it("the scoreboard never shows the sign-in warning; the other screens do while signed out", async () => {
  for (const [path, warned] of [["/panel", false], ["/", true]] as const) {
    renderAt(path);
    await screen.findAllByRole("heading", {}, { timeout: 4000 });
    expect(screen.queryByLabelText("Sign-in warning") !== null).toBe(warned);
    cleanup();
  }
});
