import { useEffect, useLayoutEffect } from "react";
import { VisuallyHidden } from "@mantine/core";
import { Providers } from "../../components/Providers";
import { getCurrentWindow } from "../../platform";
import { usePanelWindow } from "../../stores";
import { KataLayout, useAllScoredSignal } from "./kata/KataLayout";
import { KumiteLayout } from "./kumite/KumiteLayout";
import { TeamLayout } from "./team/TeamLayout";
import "./scoreboard.css";

/** Ctrl+Alt+F switches this window's own full screen; a refusal changes nothing. */
function useFullScreenKey() {
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (!event.ctrlKey || !event.altKey || event.key.toLowerCase() !== "f") return;
      event.preventDefault();
      const self = getCurrentWindow();
      self
        .isFullscreen()
        .then((full) => self.setFullscreen(!full))
        .catch(() => undefined);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
}

/** The board's sizes follow the window while it is shown (scoreboard.css). */
function useWindowScale() {
  useLayoutEffect(() => {
    const root = document.documentElement;
    root.classList.add("quorvanel-scoreboard");
    return () => root.classList.remove("quorvanel-scoreboard");
  }, []);
}

function Layout() {
  const type = usePanelWindow((s) => s.type);
  useFullScreenKey();
  useWindowScale();
  useAllScoredSignal(type !== "kumite" && type !== "kumite_group");
  if (type === "kumite") return <KumiteLayout />;
  if (type === "kumite_group") return <TeamLayout />;
  return <KataLayout />;
}

/** The scoreboard stands in the providers itself, without the sign-in warning. */
export function ScoreboardScreen() {
  return (
    <Providers checkAuth={false}>
      <VisuallyHidden>
        <h1>Scoreboard</h1>
      </VisuallyHidden>
      <Layout />
    </Providers>
  );
}
