import { useState } from "react";
import { Button, Group, Loader, Menu, Modal, Text } from "@mantine/core";
import { notifications } from "@mantine/notifications";
import { IconRefresh, IconUpload } from "@tabler/icons-react";
import { useMutation, useQueryClient } from "@tanstack/react-query";
import { invoke } from "../../platform";
import { queryKeys } from "../../queryKeys";
import { downloadEventClass, uploadEventClassData } from "../draw/download";
import { subPoolItems } from "./subPools";
import type { ClassWithPools } from "./types";

const logged = (what: string) => (error: unknown) => console.error(`${what} failed`, error);

export function ActionRow({ cls, tournamentSystem }: { cls: ClassWithPools; tournamentSystem: string | null | undefined }) {
  const queryClient = useQueryClient();
  // Each dialog has its own open state: an upload that ends while the refresh dialog is open closes
  // only its own dialog.
  const [uploadOpen, setUploadOpen] = useState(false);
  const [refreshOpen, setRefreshOpen] = useState(false);

  const recheck = useMutation({
    mutationFn: () => invoke("recheck_medals", { eventClassId: cls.id }),
    onSuccess: () => {
      void queryClient.invalidateQueries({ queryKey: queryKeys.medals(cls.id) });
      notifications.show({ message: "Medals rechecked successfully" });
    },
    onError: logged("rechecking the medals"),
  });
  const redraw = useMutation({
    mutationFn: (pool: number) => invoke("redraw_sub_pools", { eventClassId: cls.id, pool }),
    onSuccess: () => {
      void queryClient.invalidateQueries({ queryKey: queryKeys.eventClass(cls.id) });
      notifications.show({ message: "Pool drawn" });
    },
    onError: logged("drawing the pool"),
  });
  // An action started from a dialog runs to its end even when the dialog is closed meanwhile.
  const upload = useMutation({
    mutationFn: () => uploadEventClassData(cls),
    onSuccess: () => {
      notifications.show({ message: "Brackets uploaded to the website", autoClose: 5000 });
      setUploadOpen(false);
    },
    onError: logged("uploading the class"),
  });
  const refresh = useMutation({
    mutationFn: () => downloadEventClass(cls, true, queryClient),
    onSuccess: () => {
      notifications.show({ message: "Brackets successfully downloaded", autoClose: 5000 });
      setRefreshOpen(false);
    },
  });

  const items = subPoolItems({ pools: cls.tournaments.map((pool) => pool.pool), referchangeMode: cls.referchange_mode, tournamentSystem });

  return (
    <Group justify="space-between" px="1.25rem" py="0.75rem" gap="1.25rem">
      <Group gap="1.25rem">
        <Button loading={recheck.isPending} onClick={() => recheck.mutate()}>
          Recheck Medals
        </Button>
        <Menu>
          <Menu.Target>
            <Button loading={redraw.isPending}>Draw Sub Pools</Button>
          </Menu.Target>
          <Menu.Dropdown>
            {items.map((item) => (
              <Menu.Item key={item.pool} onClick={() => redraw.mutate(item.pool)}>
                {item.label}
              </Menu.Item>
            ))}
          </Menu.Dropdown>
        </Menu>
      </Group>
      <Group gap="1.25rem">
        <Button leftSection={upload.isPending ? <Loader size="xs" /> : <IconUpload size={16} />} onClick={() => setUploadOpen(true)}>
          Upload to Website
        </Button>
        <Button leftSection={refresh.isPending ? <Loader size="xs" /> : <IconRefresh size={16} />} onClick={() => setRefreshOpen(true)}>
          Refresh
        </Button>
      </Group>

      <Modal opened={uploadOpen} onClose={() => setUploadOpen(false)} title="Are you sure?" centered>
        <Text>
          You are going to <b>replace the data on the website</b> with data from this device. This action is irreversable.
        </Text>
        <Button mt="md" loading={upload.isPending} onClick={() => upload.mutate()}>
          Upload Data
        </Button>
      </Modal>
      <Modal opened={refreshOpen} onClose={() => setRefreshOpen(false)} title="Are you sure?" centered>
        <Text>You are going to replace the data in this device with data from the website. This action is irreversable.</Text>
        <Button mt="md" loading={refresh.isPending} onClick={() => refresh.mutate()}>
          Refresh Data
        </Button>
      </Modal>
    </Group>
  );
}
