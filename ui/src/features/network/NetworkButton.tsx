import { lazy, Suspense, useEffect, useState } from "react";
import { Button } from "@mantine/core";
import { IconChartBar } from "@tabler/icons-react";
import { useQuery } from "@tanstack/react-query";
import { panelConfig, useConfig } from "../../stores";
import { automaticIp } from "./addresses";
import { ipsQuery } from "./queries";

const NetworkModal = lazy(() => import("./NetworkModal").then((module) => ({ default: module.NetworkModal })));

/** The network panel's button. The address list is asked as soon as the button is drawn. */
export function NetworkButton() {
  const [opened, setOpened] = useState(false);
  const ips = useQuery(ipsQuery);
  const ip = useConfig((state) => state.ip);

  useEffect(() => {
    const picked = automaticIp(ips.data, ip);
    if (picked !== null) panelConfig.use.getState().setValue({ ip: picked });
  }, [ips.data, ip]);

  return (
    <>
      <Button size="xs" variant="default" leftSection={<IconChartBar size={14} />} onClick={() => setOpened(true)}>
        Network Panel
      </Button>
      {opened && (
        <Suspense>
          <NetworkModal opened={opened} onClose={() => setOpened(false)} />
        </Suspense>
      )}
    </>
  );
}
