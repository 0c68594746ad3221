/// <reference types="vitest/config" />
import { readFileSync } from "node:fs";
import { defineConfig, type Plugin, type ProxyOptions } from "vite";
import react from "@vitejs/plugin-react";

// The embedded fonts travel with their licences: each licence text is written into the built
// interface, under licenses/, beside the font files it covers.
const FONT_LICENCES = [
  ["licenses/Inter-OFL.txt", "node_modules/@fontsource/inter/LICENSE"],
  ["licenses/DSEG-OFL.txt", "node_modules/dseg/DSEG-LICENSE.txt"],
] as const;

function fontLicences(): Plugin {
  return {
    name: "font-licences",
    apply: "build",
    generateBundle() {
      for (const [fileName, source] of FONT_LICENCES) {
        this.emitFile({ type: "asset", fileName, source: readFileSync(new URL(source, import.meta.url)) });
      }
    },
  };
}

// `QUORVANEL_BRIDGE=http://127.0.0.1:<port> npm run dev` serves the interface from source and hands
// the bridge's calls to a running headless program. The bridge refuses a foreign Host (hence
// changeOrigin) and a foreign Origin: a page of this server sends this server's origin with its
// calls, which the proxy presents as the bridge's own; any other Origin goes on as it came, for the
// bridge to refuse.
function proxyTo(target: string): ProxyOptions {
  const bridgeOrigin = new URL(target).origin;
  return {
    target,
    changeOrigin: true,
    configure(proxy) {
      proxy.on("proxyReq", (proxyReq, req) => {
        if (req.headers.origin !== undefined && req.headers.origin === `http://${req.headers.host}`)
          proxyReq.setHeader("Origin", bridgeOrigin);
      });
    },
  };
}
const bridge = process.env.QUORVANEL_BRIDGE;
const toBridge = bridge ? proxyTo(bridge) : undefined;

export default defineConfig({
  plugins: [react(), fontLicences()],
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
