import { Center, Loader, Text } from "@mantine/core";
import { PRIMARY_TEXT } from "../../components/theme";

export function ListLoader() {
  return (
    <Center mt="2rem">
      <Loader size="lg" />
    </Center>
  );
}

export function NoEvents() {
  return (
    <Text ta="center" mt="2rem" fz="1.25rem" c={PRIMARY_TEXT}>
      No events found
    </Text>
  );
}
