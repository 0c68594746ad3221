import { useEffect, useState } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { getRouteApi } from "@tanstack/react-router";
import { emit, listen } from "../../platform";
import { validateControllerSearch, type ControllerSearch } from "../../routes/searchParams";
import { restampAfterClockSteps } from "../../stores";
import { bracketInformationQuery, MatchFrame } from "./MatchFrame";
import { OPERATOR_WINDOW_READY } from "../match/openMatch";

// By id, not by the route object: the router loads this screen, so this screen must not load the router.
const route = getRouteApi("/_auth/controller");

/**
 * The operator window. Its address names the first match only; every later match arrives as
 * "open-bracket", from the start window or from this window's own moves, and the newest one wins.
 */
export function ControllerScreen() {
  const search = route.useSearch();
  const [current, setCurrent] = useState<ControllerSearch>(() => search);
  const queryClient = useQueryClient();

  // This window starts and stops the timers, so it keeps their stored ends true to the wall clock.
  useEffect(() => restampAfterClockSteps(), []);

  useEffect(() => {
    const stop = listen<Record<string, unknown>>("open-bracket", ({ payload }) => {
      const next = validateControllerSearch(payload ?? {});
      if (!next.type || !next.bracket) return;
      // The read goes out now rather than after the frame has rendered the switch (the answer held
      // for a match seen before can take a long render), and the frame's query takes it up.
      queryClient.prefetchQuery(bracketInformationQuery(next.type, next.bracket)).catch(() => undefined);
      setCurrent(next);
    })
      .then((unlisten) => {
        // The start window holds a choice made while this window was loading until it hears this.
        emit(OPERATOR_WINDOW_READY).catch((error: unknown) => console.error(OPERATOR_WINDOW_READY, error));
        return unlisten;
      })
      .catch((error: unknown) => {
        console.error("listening to open-bracket", error);
        return () => undefined;
      });
    return () => void stop.then((unlisten) => unlisten());
  }, [queryClient]);

  if (!current.type || !current.bracket) return null;
  return <MatchFrame kind={current.type} bracket={current.bracket} />;
}
