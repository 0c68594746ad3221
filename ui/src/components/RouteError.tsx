import { useState } from "react";
import { Button, Code, Stack, Text } from "@mantine/core";

interface RouteErrorProps {
  error: unknown;
}

const messageOf = (error: unknown): string => (error instanceof Error ? error.message : String(error));

/** A screen or layout that failed while rendering. */
export function RouteError({ error }: RouteErrorProps) {
  const [shown, setShown] = useState(false);
  return (
    <Stack p="md" gap="xs" align="flex-start">
      <Text fw={700}>Something went wrong!</Text>
      <Button size="compact-xs" variant="default" onClick={() => setShown((value) => !value)}>
        {shown ? "Hide Error" : "Show Error"}
      </Button>
      {shown && (
        <Code block c="red">
          {messageOf(error)}
        </Code>
      )}
    </Stack>
  );
}

export function NotFound() {
  return <Text p="md">Not Found</Text>;
}
