import { createWebviewWindow, emit, getWindow } from "../../platform";
import type { MatchKind } from "../../routes/searchParams";

/**
 * Opens a match in the operator window. There is at most one: an open one is told to switch with
 * "open-bracket", otherwise it is created on the match's address. Either way it comes to the front.
 */
export async function openMatch(kind: MatchKind, bracket: string): Promise<void> {
  let window = await getWindow("controller");
  if (window) {
    await emit("open-bracket", { bracket, type: kind });
  } else {
    const query = new URLSearchParams({ type: kind, bracket });
    window = await createWebviewWindow({ label: "controller", url: `/controller?${query}`, maximized: true, zoomHotkeysEnabled: true });
  }
  await window.setFocus();
  await window.maximize();
}
