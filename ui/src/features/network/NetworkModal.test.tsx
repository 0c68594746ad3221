// @vitest-environment jsdom
import { expect, it } from "vitest";
import { fireEvent, render, screen } from "@testing-library/react";
import { MantineProvider } from "@mantine/core";
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { queryKeys } from "../../queryKeys";
import { panelMeta } from "../../stores";
import { NetworkModal } from "./NetworkModal";
import { ipsQuery } from "./queries";
import { RENDER_BUDGET_MS } from "../../testing/componentPage";

it("a tatami name typed just before the panel closes is written, once", async () => {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false, staleTime: Infinity } } });
  client.setQueryData(ipsQuery.queryKey, ["127.0.0.1"]);
  client.setQueryData(queryKeys.juryKey(), "k");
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
