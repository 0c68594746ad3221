import { useState } from "react";
import { Button, Center, Container, Loader, Modal, Stack, Text, TextInput } from "@mantine/core";
import { IconChevronLeft, IconCircleFilled, IconDownload } from "@tabler/icons-react";
import { Link, useNavigate } from "@tanstack/react-router";
import { useMutation, useQuery, useQueryClient } from "@tanstack/react-query";
import { fetchEvent } from "../../api";
import { invoke } from "../../platform";
import { queryKeys } from "../../queryKeys";
import { downloadEventClass, isNotDrawn } from "../draw/download";
import type { LocalClass } from "../draw/drawMapping";
import { useEvent } from "./appEvent";
import { classListChange, matchesSearch } from "./eventForms";

export interface StoredClass extends LocalClass {
  name: string | null;
}

export function EventScreen() {
  const event = useEvent();
  return (
    <Container fluid p="0.5rem">
      <Button component={Link} to="/" variant="subtle" leftSection={<IconChevronLeft size={16} />}>
        Back to select Event
      </Button>
      <ClassList eventId={event.id} />
    </Container>
  );
}

function ClassList({ eventId }: { eventId: number }) {
  const queryClient = useQueryClient();
  const [search, setSearch] = useState("");
  const classes = useQuery({
    queryKey: queryKeys.eventClasses(eventId),
    queryFn: () => invoke<StoredClass[]>("get_event_classes", { eventId }),
  });

  const refresh = useMutation({
    mutationFn: async () => {
      const local = await invoke<StoredClass[]>("get_event_classes", { eventId });
      const service = await fetchEvent(eventId);
      // A malformed answer throws here, before anything is sent: the refresh fails and the list stays.
      const change = classListChange(local, (service as { classes?: unknown } | null | undefined)?.classes);
      await invoke("sync_event_classes", { eventId, ...change });
      await queryClient.invalidateQueries({ queryKey: queryKeys.eventClasses(eventId) });
    },
    onError: (error) => console.error("refreshing the class list failed", error),
  });

  if (classes.isPending) {
    return (
      <Center my="1rem">
        <Loader size="lg" />
      </Center>
    );
  }
  return (
    <>
      {/* A block of its own: inline, it stood on the line of the way back instead of under it. */}
      <Button display="block" my="1.25rem" loading={refresh.isPending} onClick={() => refresh.mutate()}>
        Refresh List
      </Button>
      <TextInput placeholder="Search class" value={search} onChange={(change) => setSearch(change.currentTarget.value)} />
      <Stack gap="1rem" mt="1rem">
        {(classes.data ?? [])
          .filter((cls) => matchesSearch(cls.name, search))
          .map((cls) => (
            <ClassRow key={cls.id} cls={cls} />
          ))}
      </Stack>
    </>
  );
}

function ClassRow({ cls }: { cls: StoredClass }) {
  const queryClient = useQueryClient();
  const navigate = useNavigate();
  const [notDrawn, setNotDrawn] = useState(false);
  const open = useMutation({
    mutationFn: () => downloadEventClass(cls, false, queryClient),
    onSuccess: () => void navigate({ to: "/$event/$eventClass", params: { event: cls.event_id, eventClass: cls.id } }),
    onError: (error) => {
      if (isNotDrawn(error)) setNotDrawn(true);
    },
  });
  const downloaded = Boolean(cls.downloaded_at);
  return (
    <div style={{ padding: "0 1rem" }}>
      <Button
        fullWidth
        variant="subtle"
        size="md"
        justify="flex-start"
        color={downloaded ? "quor-primary.3" : "white"}
        c={downloaded ? "quor-primary.3" : "white"}
        leftSection={downloaded ? <IconCircleFilled size={14} aria-label="downloaded" /> : <IconDownload size={18} aria-label="not downloaded" />}
        loading={open.isPending}
        onClick={() => open.mutate()}
      >
        <span dir="auto">{cls.name}</span>
      </Button>
      <Modal opened={notDrawn} onClose={() => setNotDrawn(false)} title="Class Not Drawn Yet" centered>
        <Text>This class is not drawn yet, so no data can be displayed.</Text>
      </Modal>
    </div>
  );
}
