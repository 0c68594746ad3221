import { useEffect, useState } from "react";
import { emit, listen } from "../../platform";
import { AuthControllerRoute } from "../../routes/router";
import { validateControllerSearch, type ControllerSearch } from "../../routes/searchParams";
import { MatchFrame } from "./MatchFrame";
import { OPERATOR_WINDOW_READY } from "./openMatch";

/**
 * The operator window. Its address names the first match only; every later match arrives as
 * "open-bracket", from the start window or from this window's own moves, and the newest one wins.
 */
export function ControllerScreen() {
  const search = AuthControllerRoute.useSearch();
  const [current, setCurrent] = useState<ControllerSearch>(() => search);

  useEffect(() => {
    const stop = listen<Record<string, unknown>>("open-bracket", ({ payload }) => {
      const next = validateControllerSearch(payload ?? {});
      if (next.type && next.bracket) setCurrent(next);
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
  }, []);

  if (!current.type || !current.bracket) return null;
  return <MatchFrame kind={current.type} bracket={current.bracket} />;
}
