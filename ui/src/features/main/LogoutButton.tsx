import { Button, Popover, Stack, Text } from "@mantine/core";
import { IconLogout } from "@tabler/icons-react";
import { useUser } from "../../stores";

export function LogoutButton() {
  const logout = useUser((state) => state.logout);
  return (
    <Popover position="bottom-start" withArrow shadow="md">
      <Popover.Target>
        <Button color="red.9" size="xs" leftSection={<IconLogout size={16} />}>
          Logout
        </Button>
      </Popover.Target>
      <Popover.Dropdown>
        <Stack gap="xs">
          <Text size="sm">Are you sure?</Text>
          <Button size="compact-sm" color="red.9" onClick={() => void logout().catch((error) => console.error("sign-out", error))}>
            Yes
          </Button>
        </Stack>
      </Popover.Dropdown>
    </Popover>
  );
}
