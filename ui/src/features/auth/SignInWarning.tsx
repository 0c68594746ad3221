import { useState } from "react";
import { ActionIcon, HoverCard, Modal, Text } from "@mantine/core";
import { IconExclamationMark } from "@tabler/icons-react";
import { useUser } from "../../stores";
import { LoginForm } from "./LoginForm";

/** Shown while nobody is signed in: a red button that explains and opens the sign-in form. */
export function SignInWarning() {
  const user = useUser((state) => state.user);
  const [asked, setAsked] = useState(false);
  if (user !== null) return null;

  return (
    <>
      <HoverCard position="top-end" withArrow shadow="md">
        <HoverCard.Target>
          <ActionIcon
            color="red"
            radius="xl"
            size="xl"
            aria-label="Sign-in warning"
            style={{ position: "fixed", bottom: "1rem", right: "1rem" }}
            onClick={() => setAsked(true)}
          >
            <IconExclamationMark />
          </ActionIcon>
        </HoverCard.Target>
        <HoverCard.Dropdown>
          <Text size="sm">Your login session had expired.</Text>
          <Text size="sm" fw={700}>
            Any changes you did in this application won't be saved in the website.
          </Text>
          <Text size="sm">Press to login again</Text>
        </HoverCard.Dropdown>
      </HoverCard>
      <Modal opened={asked} onClose={() => setAsked(false)} centered withCloseButton>
        <LoginForm onSuccess={() => setAsked(false)} />
      </Modal>
    </>
  );
}
