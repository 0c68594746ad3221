import { Button } from "@mantine/core";
import type { JuryAreaProps } from "./places";
import { useKataMatch } from "../../../stores";
import { sendStoreSideToDevices } from "./devices";

/** Makes a side the one the devices score; every device is told about it. */
export function ActivateButton({ side }: JuryAreaProps) {
  const active = useKataMatch((state) => state.active);
  const setActive = useKataMatch((state) => state.setActive);
  return (
    <Button
      color={active === side ? undefined : "dark"}
      onClick={() => {
        setActive(side);
        void sendStoreSideToDevices(side, 7);
      }}
    >
      Activate
    </Button>
  );
}
