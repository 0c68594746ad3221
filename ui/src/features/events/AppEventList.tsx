import { Link } from "@tanstack/react-router";
import { useQuery } from "@tanstack/react-query";
import { invoke } from "../../platform";
import { queryKeys } from "../../queryKeys";
import type { AppEvent } from "./appEvent";
import { CardRow, EventCard } from "./EventCard";
import { ListLoader, NoEvents } from "./ListState";

export function AppEventList() {
  const events = useQuery({ queryKey: queryKeys.events(), queryFn: () => invoke<AppEvent[]>("get_events") });
  if (events.isPending) return <ListLoader />;
  // A failed read shows its failure, not the cards of an earlier good one.
  if (events.isError || !events.data?.length) return <NoEvents />;
  return (
    <CardRow>
      {events.data.map((event) => (
        <Link key={event.id} to="/$event" params={{ event: event.id }} style={{ textDecoration: "none" }}>
          <EventCard eventId={event.id} name={event.name} />
        </Link>
      ))}
    </CardRow>
  );
}
