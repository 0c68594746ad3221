import { QueryClient } from "@tanstack/react-query";

/** 1 s, 2 s, 4 s, ...: doubling from one second, never above 30 s. */
export const retryDelay = (attempt: number): number => Math.min(1000 * 2 ** attempt, 30_000);

export function createQueryClient(): QueryClient {
  return new QueryClient({
    defaultOptions: {
      queries: {
        staleTime: 0,
        refetchOnWindowFocus: false,
        // Reads go to the local program too: the browser's idea of being offline says nothing.
        networkMode: "always",
        retry: 3,
        retryDelay,
      },
      mutations: { retry: false, networkMode: "always" },
    },
  });
}
