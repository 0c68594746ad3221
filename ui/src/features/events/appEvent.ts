import { createContext, useContext } from "react";
import { useQuery } from "@tanstack/react-query";
import { invoke } from "../../platform";
import { queryKeys } from "../../queryKeys";

/** An event as the local database holds it. */
export interface AppEvent {
  id: number;
  name: string;
  [field: string]: unknown;
}

export function useAppEvent(eventId: number) {
  return useQuery({
    queryKey: queryKeys.appEvent(eventId),
    queryFn: () => invoke<AppEvent>("get_event", { eventId }),
    enabled: Number.isSafeInteger(eventId),
  });
}

export const EventContext = createContext<AppEvent | null>(null);

/** The event of the event layout around the calling screen. */
export function useEvent(): AppEvent {
  const event = useContext(EventContext);
  if (event === null) throw new Error("useEvent outside the event layout");
  return event;
}
