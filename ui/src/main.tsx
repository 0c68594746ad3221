import "@mantine/core/styles.css";
import "@mantine/notifications/styles.css";
import "./components/names.css";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { MantineProvider } from "@mantine/core";
import { QueryClientProvider } from "@tanstack/react-query";
import { RouterProvider } from "@tanstack/react-router";
import { startPlatform, getServiceBase } from "./platform";
import { apiClient } from "./api";
import { loadSignIn } from "./stores/user";
import { startStores, SYNCED_STORES } from "./stores";
import { loadScreensOfAddress, router } from "./routes/router";
import { createQueryClient } from "./components/queryClient";
import { cssVariablesResolver, PAGE_BACKGROUND, theme } from "./components/theme";

const queryClient = createQueryClient();

declare global {
  interface Window {
    /** The window's synced stores by name, for the developer console and the browser tests. */
    quorvanelStores: Record<string, (typeof SYNCED_STORES)[number]["use"]>;
  }
}
window.quorvanelStores = Object.fromEntries(SYNCED_STORES.map((store) => [store.name, store.use]));

async function main(): Promise<void> {
  // The page's own colour while the native side is asked, so a window never flashes white.
  document.documentElement.style.background = PAGE_BACKGROUND;
  // What the first frame needs is asked for at once, side by side, rather than after the render
  // that wants it: the screen's code, the service's address (the platform's start has read the
  // token by then), and the stores once the event stream is open.
  loadScreensOfAddress();
  const platform = startPlatform();
  // Without it every service request fails (and is logged); the local screens work all the same.
  const serviceBase = getServiceBase().catch((error: unknown) => (console.error("the service base address", error), ""));
  await platform;
  void startStores();
  apiClient.setBase(await serviceBase);
  await loadSignIn();

  const element = document.getElementById("app");
  if (!element || element.innerHTML !== "") return;
  createRoot(element).render(
    <StrictMode>
      <MantineProvider theme={theme} forceColorScheme="dark" cssVariablesResolver={cssVariablesResolver}>
        <QueryClientProvider client={queryClient}>
          <RouterProvider router={router} />
        </QueryClientProvider>
      </MantineProvider>
    </StrictMode>,
  );
}

void main();
