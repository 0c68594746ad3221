// @vitest-environment jsdom
import { expect, it, vi } from "vitest";
import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { MantineProvider } from "@mantine/core";
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { ActionRow } from "./ActionRow";
import type { ClassWithPools } from "./types";
import { RENDER_BUDGET_MS } from "../../testing/componentPage";

// The upload and the download talk to the online service; here they are promises the test settles,
// so an upload can end while the other dialog is open.
const upload = vi.hoisted(() => ({ finish: () => {} }));
vi.mock("../draw/download", () => ({
  uploadEventClassData: () => new Promise<void>((resolve) => (upload.finish = resolve)),
  downloadEventClass: () => new Promise<void>(() => {}),
}));

const cls = { id: 9, event_id: 1, name: "Kumite", referchange_mode: null, tournaments: [{ id: "p", pool: 1 }] } as unknown as ClassWithPools;

it("an upload that ends while the refresh dialog is open closes only its own dialog", async () => {
  render(
    <MantineProvider>
      <QueryClientProvider client={new QueryClient()}>
        <ActionRow cls={cls} tournamentSystem="elimination" />
      </QueryClientProvider>
    </MantineProvider>,
  );
  fireEvent.click(screen.getByRole("button", { name: "Upload to Website" }));
  fireEvent.click(await screen.findByRole("button", { name: "Upload Data" }));
  fireEvent.keyDown(screen.getByRole("dialog"), { key: "Escape" });
  await waitFor(() => expect(screen.queryByRole("button", { name: "Upload Data" })).toBeNull());

  fireEvent.click(screen.getByRole("button", { name: "Refresh" }));
  expect(await screen.findByRole("button", { name: "Refresh Data" })).toBeTruthy();
  upload.finish();
  // The upload's success has run when its button is no longer busy.
  await waitFor(() => expect(screen.getAllByRole("button", { name: "Upload to Website" })[0]!.querySelector(".mantine-Loader-root")).toBeNull());
  await new Promise((resolve) => setTimeout(resolve, 300));
  expect(screen.queryByRole("button", { name: "Refresh Data" })).toBeTruthy();
}, RENDER_BUDGET_MS);
