/// <reference types="vitest/config" />
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";

export default defineConfig({
  plugins: [react()],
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
