import { Outlet, getRouteApi } from "@tanstack/react-router";
import { EventContext, useAppEvent } from "./appEvent";

const route = getRouteApi("/_auth/_main/$event");

/** Renders nothing until the event is read, and nothing when it cannot be. */
export function EventLayout() {
  const { event: eventId } = route.useParams();
  const event = useAppEvent(eventId);
  if (!event.data) return null;
  return (
    <EventContext.Provider value={event.data}>
      <Outlet />
    </EventContext.Provider>
  );
}
