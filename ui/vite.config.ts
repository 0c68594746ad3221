/// <reference types="vitest/config" />
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";

// `QUORVANEL_BRIDGE=http://127.0.0.1:<port> npm run dev` serves the interface from source and hands
// the bridge's calls to a running headless program (the bridge refuses a foreign Host, hence
// changeOrigin).
const bridge = process.env.QUORVANEL_BRIDGE;
const toBridge = bridge ? { target: bridge, changeOrigin: true } : undefined;

export default defineConfig({
  plugins: [react()],
  server: {
    host: "127.0.0.1",
    proxy: toBridge ? { "/__bridge": toBridge, "/__asset": toBridge } : {},
  },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    // The shell packs every file of dist into the executable; a source map would only add weight.
    sourcemap: false,
    chunkSizeWarningLimit: 700,
  },
  test: {
    // Pure modules run in node; a component test asks for jsdom in its first line.
    environment: "node",
    include: ["src/**/*.test.{ts,tsx}"],
  },
});
