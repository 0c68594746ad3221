import { useEffect, useState } from "react";
import { notifications } from "@mantine/notifications";
import { checkForUpdate, downloadAndInstall, restart } from "../../platform";
import { applyDownloadEvent, INITIAL_PROGRESS, type UpdateProgress } from "./progress";

/**
 * Runs the update flow once each time the calling screen is shown: ask for a newer version, and
 * when there is one open the dialog, download and install it, then restart. The operator is not
 * asked. A failed check shows nothing; a failed download or install closes the dialog with a
 * notification, so the start window is never locked behind a dialog that cannot close.
 */
export function useUpdateFlow(): UpdateProgress {
  const [progress, setProgress] = useState<UpdateProgress>(INITIAL_PROGRESS);

  useEffect(() => {
    let shown = true;
    setProgress(INITIAL_PROGRESS);
    void (async () => {
      let update;
      try {
        update = await checkForUpdate();
      } catch (error) {
        console.error("update check failed", error);
        return;
      }
      // Left before the answer came: this showing of the screen is over.
      if (!update || !shown) return;
      setProgress({ ...INITIAL_PROGRESS, opened: true });
      try {
        await downloadAndInstall((event) => setProgress((current) => applyDownloadEvent(current, event)));
      } catch (error) {
        console.error("update failed", error);
        setProgress(INITIAL_PROGRESS);
        notifications.show({ color: "red", message: `Update failed: ${String(error)}` });
        return;
      }
      restart().catch((error) => console.error("restart after the update failed", error));
    })();
    return () => {
      shown = false;
    };
  }, []);

  return progress;
}
