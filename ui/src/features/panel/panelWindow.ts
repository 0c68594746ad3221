import { useEffect } from "react";
import { AppWindow, createWebviewWindow, getWindow, onWindowCreated, onWindowDestroyed } from "../../platform";
import { panelWindow, showPanel } from "../../stores";

// The operator side of the scoreboard window: opening and closing it, its full screen, and the
// `panelWindow` store that mirrors whether it is open.

const PANEL = "panel";

async function findPanel(): Promise<AppWindow | null> {
  try {
    return await getWindow(PANEL);
  } catch {
    return null;
  }
}

/**
 * Opens the scoreboard window, or closes the one that is open. Whether it is open is taken from
 * the window itself, not from the stored flag: a flag left standing by a window that went while
 * nobody listened would otherwise make the button open a window and call it closed.
 */
export async function togglePanelWindow(beforeOpening: () => void = () => undefined): Promise<void> {
  const { setOpenedState } = panelWindow.use.getState();
  const existing = await findPanel();
  if (existing) {
    await existing.close().catch((error: unknown) => console.error("closing the scoreboard", error));
    setOpenedState(false);
    return;
  }
  beforeOpening();
  await createWebviewWindow({ label: PANEL, url: "/panel", title: "Scoreboard", maximized: true });
  setOpenedState(true);
}

/**
 * The open button: a new scoreboard starts with the logo only. Whether one is being opened is
 * known from the windows, so a stale flag cannot put a new scoreboard straight onto the match.
 */
export async function openOrClosePanel(): Promise<void> {
  await togglePanelWindow(() => showPanel.use.getState().toggle(false));
}

export async function togglePanelFullScreen(): Promise<void> {
  try {
    const panel = await findPanel();
    if (panel) await panel.setFullscreen(!(await panel.isFullscreen()));
  } catch (error) {
    console.error("the scoreboard's full screen", error);
  }
}

/** A flag that says open while no scoreboard window exists is set back. */
export async function checkPanelOpened(): Promise<void> {
  if (!panelWindow.use.getState().opened) return;
  if ((await findPanel()) === null) panelWindow.use.getState().setOpenedState(false);
}

/**
 * While the operator window shows a match: follows the scoreboard window's creation (focus and
 * maximize it) and destruction (the flag goes back), and checks the flag whenever it changes.
 */
export function usePanelWindowFollow(): void {
  const opened = panelWindow.use((state) => state.opened);

  useEffect(() => {
    void checkPanelOpened();
  }, [opened]);

  useEffect(() => {
    const quiet = (stop: Promise<() => void>) =>
      stop.catch((error: unknown) => {
        console.error("following the scoreboard window", error);
        return () => undefined;
      });
    const stops = [
      quiet(onWindowCreated((label) => {
        if (label !== PANEL) return;
        const panel = new AppWindow(PANEL);
        void panel.setFocus().then(panel.maximize).catch(() => undefined);
      })),
      quiet(onWindowDestroyed((label) => {
        if (label === PANEL) panelWindow.use.getState().setOpenedState(false);
      })),
    ];
    return () => {
      for (const stop of stops) void stop.then((unlisten) => unlisten());
    };
  }, []);
}
