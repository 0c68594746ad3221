import { useEffect, useRef } from "react";
import { Box, Center, Loader, Overlay, UnstyledButton } from "@mantine/core";
import { notifications } from "@mantine/notifications";
import { useNavigate } from "@tanstack/react-router";
import { useMutation, useQuery } from "@tanstack/react-query";
import { fetchEvents, isApiError, type ServiceEvent } from "../../api";
import { invoke } from "../../platform";
import { queryKeys } from "../../queryKeys";
import { useUser } from "../../stores";
import { LoginForm } from "../auth/LoginForm";
import type { AppEvent } from "./appEvent";
import { CardRow, EventCard } from "./EventCard";
import { saveEventArgs, takeOverFailure } from "./eventForms";
import { ListLoader, NoEvents } from "./ListState";

export function ServerEventList() {
  const user = useUser((state) => state.user);
  const navigate = useNavigate();
  const events = useQuery({ queryKey: queryKeys.serviceEvents(), queryFn: fetchEvents, retry: false });

  // A sign-in, or another user's, fetches the list again once it has been fetched; a sign-out does not.
  // Users are compared by content: the start-up check hands the same user back as a new record.
  const userText = user === null ? null : JSON.stringify(user);
  const seenUser = useRef(userText);
  const { refetch, isFetched } = events;
  // The sign-in form's own success and the change of user ask at once: one request serves both.
  const fetchAgain = () => void refetch({ cancelRefetch: false });
  useEffect(() => {
    const previous = seenUser.current;
    seenUser.current = userText;
    if (userText !== null && userText !== previous && isFetched) void refetch({ cancelRefetch: false });
  }, [userText, isFetched, refetch]);

  const store = useMutation({
    mutationFn: (event: ServiceEvent) => invoke<AppEvent>("save_event", { ...saveEventArgs(event as unknown as Record<string, unknown>) }),
    onSuccess: (saved) => void navigate({ to: "/$event", params: { event: saved.id } }),
    // Nothing is stored then, and the home screen stays: the operator is told why.
    onError: (error) => {
      console.error("storing the event failed", error);
      notifications.show({ color: "red", message: takeOverFailure(error), autoClose: 10000 });
    },
  });

  if (events.isPending) return <ListLoader />;
  if (user === null || isApiError(events.error, 401)) {
    return (
      <Center mt="2rem">
        <Box maw="36rem" w="100%">
          <LoginForm onSuccess={fetchAgain} />
        </Box>
      </Center>
    );
  }
  // A failed read shows its failure, not the cards of an earlier good one.
  if (events.isError || !events.data?.length) return <NoEvents />;
  return (
    <Box pos="relative">
      <CardRow>
        {events.data.map((event) => (
          <UnstyledButton key={event.id} onClick={() => store.mutate(event)} disabled={store.isPending}>
            <EventCard eventId={event.id} name={event.name} />
          </UnstyledButton>
        ))}
      </CardRow>
      {store.isPending && (
        <Overlay color="#000" backgroundOpacity={0.75} style={{ cursor: "wait" }} center>
          <Loader size="lg" />
        </Overlay>
      )}
    </Box>
  );
}
