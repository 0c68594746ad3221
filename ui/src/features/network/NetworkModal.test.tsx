// @vitest-environment jsdom
import { expect, it } from "vitest";
import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { MantineProvider } from "@mantine/core";
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { queryKeys } from "../../queryKeys";
import { panelConfig, panelMeta } from "../../stores";
import { NetworkModal } from "./NetworkModal";
import { ipsQuery } from "./queries";
import { RENDER_BUDGET_MS } from "../../testing/componentPage";

it("a tatami name typed just before the panel closes is written, once", async () => {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false, staleTime: Infinity } } });
  client.setQueryData(ipsQuery.queryKey, ["127.0.0.1"]);
  for (let jury = 1; jury <= 7; jury++) client.setQueryData(queryKeys.juryKey(jury), `k${jury}`);
  panelMeta.use.getState().setValue(() => ({ tatami: "" }));
  const writes: string[] = [];
  const stop = panelMeta.use.subscribe((state, before) => void (state.tatami !== before.tatami && writes.push(state.tatami)));
  const { unmount } = render(
    <MantineProvider>
      <QueryClientProvider client={client}>
        <NetworkModal opened onClose={() => undefined} />
      </QueryClientProvider>
    </MantineProvider>,
  );
  const input = await screen.findByLabelText("Tatami Name");
  fireEvent.change(input, { target: { value: "Tatami" } });
  fireEvent.change(input, { target: { value: "Tatami 3" } });
  unmount();
  // Past the typing pause: a write the closing cancelled would never come.
  await new Promise((resolve) => setTimeout(resolve, 300));
  stop();
  expect(writes).toEqual(["Tatami 3"]);
}, RENDER_BUDGET_MS);

it("Escape on an enlarged code closes the code and leaves the panel open", async () => {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false, staleTime: Infinity } } });
  client.setQueryData(ipsQuery.queryKey, ["127.0.0.1"]);
  for (let jury = 1; jury <= 7; jury++) client.setQueryData(queryKeys.juryKey(jury), `k${jury}`);
  panelConfig.use.getState().setValue({ ip: "127.0.0.1" });
  let closed = 0;
  render(
    <MantineProvider>
      <QueryClientProvider client={client}>
        <NetworkModal opened onClose={() => closed++} />
      </QueryClientProvider>
    </MantineProvider>,
  );
  fireEvent.click(await screen.findByLabelText("Jury 1 QR code"));
  const enlarged = await screen.findByRole("dialog", { name: "Jury 1" });
  fireEvent.keyDown(enlarged, { key: "Escape" });
  await waitFor(() => expect(screen.queryByRole("dialog", { name: "Jury 1" })).toBeNull());
  expect(closed).toBe(0);
  // With no code enlarged, Escape closes the panel as before.
  fireEvent.keyDown(screen.getByRole("dialog", { name: "Network Panel" }), { key: "Escape" });
  expect(closed).toBe(1);
}, RENDER_BUDGET_MS);
