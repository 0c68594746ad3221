import { Container, Divider, Title } from "@mantine/core";
import { UpdateCheck } from "../updater/UpdateDialog";
import { AppEventList } from "./AppEventList";
import { ServerEventList } from "./ServerEventList";

/** The start window's first screen: the events on this device, then the service's events. */
export function HomeScreen() {
  return (
    <Container fluid py="0.5rem" px="1rem">
      <UpdateCheck />
      <Title order={4}>Application Events</Title>
      <Divider />
      <AppEventList />
      <Title order={4} mt="1rem">
        Server Events
      </Title>
      <Divider />
      <ServerEventList />
    </Container>
  );
}
