import { Box, Text } from "@mantine/core";
import { Outlet } from "@tanstack/react-router";
import { useEffect } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { getVersion } from "../../platform";
import { queryKeys } from "../../queryKeys";
import { useUser } from "../../stores";
import { keepSendingOwedPushes } from "../kata/jury/owedPushes";
import { NetworkButton } from "../network/NetworkButton";
import { LogoutButton } from "./LogoutButton";
import { listenToClassChanges } from "./reactions";

const HEADER_LAYER = 100;

/** The frame of the main window. */
export function MainLayout() {
  const signedIn = useUser((state) => state.user !== null);
  const version = useQuery({ queryKey: queryKeys.appVersion(), queryFn: getVersion, staleTime: Infinity });
  const queryClient = useQueryClient();

  // The pool and medal changes of every class, whichever page of the start window is shown.
  useEffect(() => {
    let stop: (() => void) | null = null;
    let live = true;
    listenToClassChanges(queryClient)
      .then((unlisten) => (live ? (stop = unlisten) : unlisten()))
      .catch((error: unknown) => console.error("listening to class changes", error));
    return () => {
      live = false;
      stop?.();
    };
  }, [queryClient]);

  // What the desk stored and still owes the online service goes out from here, whether an operator
  // window is open or not.
  useEffect(() => keepSendingOwedPushes(), []);

  // The header's buttons stand above whatever a page scrolls under them (below dialogs and menus).
  return (
    <>
      {signedIn && (
        <Box pos="fixed" top="0.5rem" left="1rem" style={{ zIndex: HEADER_LAYER }}>
          <LogoutButton />
        </Box>
      )}
      <Box pos="fixed" top="0.5rem" right="1rem" style={{ zIndex: HEADER_LAYER }}>
        <NetworkButton />
      </Box>
      <Box pt="2.5rem">
        <Outlet />
      </Box>
      {version.data && (
        // While signed out, the sign-in warning's round button holds the corner (1rem in, 2.75rem
        // wide): the version stands to its left rather than under it.
        <Text fw={700} opacity={0.5} pos="fixed" bottom="0.5rem" right={signedIn ? "0.5rem" : "4.25rem"} style={{ pointerEvents: "none" }}>
          {version.data}
        </Text>
      )}
    </>
  );
}
