import { useEffect } from "react";
import { AppWindow, createWebviewWindow, getWindow, onWindowCreated, onWindowDestroyed } from "../../platform";
import { panelWindow, showPanel } from "../../stores";

// The operator side of the scoreboard window: opening and closing it, its full screen, and the
// `panelWindow` store that mirrors whether it is open.

// The scoreboard window's label and route, "panel", as the native side's window permissions and
// the stores the pages share know it.
const SCOREBOARD_LABEL = "panel";

async function findScoreboard(): Promise<AppWindow | null> {
  try {
    return await getWindow(SCOREBOARD_LABEL);
  } catch {
    return null;
  }
}

/**
 * Opens the scoreboard window, or closes the one that is open. Whether it is open is taken from
 * the window itself, not from the stored flag: a flag left standing by a window that went while
 * nobody listened would otherwise make the button open a window and call it closed.
 */
export async function toggleScoreboardWindow(beforeOpening: () => void = () => undefined): Promise<void> {
  const { setOpenedState } = panelWindow.use.getState();
  const existing = await findScoreboard();
  if (existing) {
    await existing.close().catch((error: unknown) => console.error("closing the scoreboard", error));
    setOpenedState(false);
    return;
  }
  beforeOpening();
  await createWebviewWindow({ label: SCOREBOARD_LABEL, url: "/panel", title: "Scoreboard", maximized: true });
  setOpenedState(true);
}

/**
 * The open button: a new scoreboard starts with the logo only. Whether one is being opened is
 * known from the windows, so a stale flag cannot put a new scoreboard straight onto the match.
 */
export async function openOrCloseScoreboard(): Promise<void> {
  await toggleScoreboardWindow(() => showPanel.use.getState().toggle(false));
}

export async function toggleScoreboardFullScreen(): Promise<void> {
  try {
    const scoreboard = await findScoreboard();
    if (scoreboard) await scoreboard.setFullscreen(!(await scoreboard.isFullscreen()));
  } catch (error) {
    console.error("the scoreboard's full screen", error);
  }
}

/** A flag that says open while no scoreboard window exists is set back. */
export async function checkScoreboardOpened(): Promise<void> {
  if (!panelWindow.use.getState().opened) return;
  if ((await findScoreboard()) === null) panelWindow.use.getState().setOpenedState(false);
}

/**
 * While the operator window shows a match: follows the scoreboard window's creation (focus and
 * maximize it) and destruction (the flag goes back), and checks the flag whenever it changes.
 */
export function useScoreboardWindowFollow(): void {
  const opened = panelWindow.use((state) => state.opened);

  useEffect(() => {
    void checkScoreboardOpened();
  }, [opened]);

  useEffect(() => {
    const quiet = (stop: Promise<() => void>) =>
      stop.catch((error: unknown) => {
        console.error("following the scoreboard window", error);
        return () => undefined;
      });
    const stops = [
      quiet(onWindowCreated((label) => {
        if (label !== SCOREBOARD_LABEL) return;
        const scoreboard = new AppWindow(SCOREBOARD_LABEL);
        void scoreboard.setFocus().then(scoreboard.maximize).catch(() => undefined);
      })),
      quiet(onWindowDestroyed((label) => {
        if (label === SCOREBOARD_LABEL) panelWindow.use.getState().setOpenedState(false);
      })),
    ];
    return () => {
      for (const stop of stops) void stop.then((unlisten) => unlisten());
    };
  }, []);
}
