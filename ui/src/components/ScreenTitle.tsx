import { Title } from "@mantine/core";

/** The whole of a screen that is still to come. */
export function ScreenTitle({ children }: { children: string }) {
  return (
    <Title order={2} p="md">
      {children}
    </Title>
  );
}
