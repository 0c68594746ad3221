import { useEffect, useState, type ReactNode } from "react";
import { Box } from "@mantine/core";
import { Notifications } from "@mantine/notifications";
import { startStores, useUser } from "../stores";
import { SignInWarning } from "../features/auth/SignInWarning";
import { PAGE_BACKGROUND } from "./theme";

interface ProvidersProps {
  /** Show the sign-in warning while nobody is signed in. */
  checkAuth?: boolean;
  children: ReactNode;
}

/** What every screen stands in: the stores started, the user asked for, the notifications. */
export function Providers({ checkAuth = true, children }: ProvidersProps) {
  const [storesReady, setStoresReady] = useState(false);

  useEffect(() => {
    let live = true;
    void startStores().then(() => live && setStoresReady(true));
    void useUser.getState().refresh();
    return () => {
      live = false;
    };
  }, []);

  return (
    <Box mih="100vh" bg={PAGE_BACKGROUND}>
      <Notifications position="bottom-right" limit={5} autoClose={4000} containerWidth={440} notificationMaxHeight={200} />
      {storesReady && children}
      {checkAuth && <SignInWarning />}
    </Box>
  );
}
