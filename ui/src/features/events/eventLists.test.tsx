// @vitest-environment jsdom
import { expect, it } from "vitest";
import { render, screen, waitFor } from "@testing-library/react";
import { MantineProvider } from "@mantine/core";
import { QueryClient, QueryClientProvider, type QueryKey } from "@tanstack/react-query";
import { RouterProvider, createMemoryHistory, createRootRoute, createRoute, createRouter } from "@tanstack/react-router";
import { queryKeys } from "../../queryKeys";
import { useUser } from "../../stores";
import { AppEventList } from "./AppEventList";
import { ServerEventList } from "./ServerEventList";
import { RENDER_BUDGET_MS } from "../../testing/componentPage";

// The lists in a page without a native side: a good answer sits in the cache from an earlier read,
// and the read again fails as every bridge call here does.

function renderList(List: () => React.JSX.Element, key: QueryKey) {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  client.setQueryData(key, [{ id: 1, name: "Yesterday's Open" }]);
  const root = createRootRoute({ component: List });
  const event = createRoute({ getParentRoute: () => root, path: "$event" });
  const router = createRouter({ routeTree: root.addChildren([event]), history: createMemoryHistory({ initialEntries: ["/"] }) });
  render(
    <MantineProvider>
      <QueryClientProvider client={client}>
        <RouterProvider router={router} />
      </QueryClientProvider>
    </MantineProvider>,
  );
}

it.each([
  ["application", AppEventList, queryKeys.events()],
  ["server", ServerEventList, queryKeys.serviceEvents()],
])("the %s list whose read again fails shows its failure, not the earlier cards", async (_name, List, key) => {
  useUser.setState({ user: { id: 1, name: "Operator" } as never });
  renderList(List, key);
  expect(await screen.findByText("No events found")).toBeTruthy();
  await waitFor(() => expect(screen.queryByText("Yesterday's Open")).toBeNull());
}, RENDER_BUDGET_MS);
