// What a component test needs of a page that jsdom lacks, and the waits a component kit's first
// render asks for. Importing this module sets it up for the whole test file.
import { afterEach } from "vitest";
import { cleanup, configure } from "@testing-library/react";

window.matchMedia ??= (() => ({ matches: false, addEventListener() {}, removeEventListener() {} })) as unknown as typeof window.matchMedia;
globalThis.ResizeObserver ??= class {
  observe() {}
  unobserve() {}
  disconnect() {}
};
afterEach(cleanup);

/** The first render of the component kit with its dialogs takes seconds on a busy machine. */
export const RENDER_BUDGET_MS = 30_000;
configure({ asyncUtilTimeout: 10_000 });
