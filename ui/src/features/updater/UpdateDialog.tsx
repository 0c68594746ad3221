import { Modal, Progress, Stack, Text } from "@mantine/core";
import { downloadPercentage, type UpdateProgress } from "./progress";
import { useUpdateFlow } from "./useUpdateFlow";

const ignore = () => {};

/** The dialog of a running update: it cannot be closed; it goes when the application restarts. */
export function UpdateDialog({ progress }: { progress: UpdateProgress }) {
  const percentage = downloadPercentage(progress);
  return (
    <Modal
      opened={progress.opened}
      onClose={ignore}
      withCloseButton={false}
      closeOnEscape={false}
      closeOnClickOutside={false}
      centered
      title={progress.finished ? "Installing Update" : "An Update Is Available"}
      data-testid="update-dialog"
    >
      <Stack gap="sm">
        <Text>
          {progress.finished
            ? "Download finished. The update is being installed and the application will relaunch shortly"
            : "The application update is being downloaded. Please wait for a moment"}
        </Text>
        {percentage !== null && (
          <>
            <Text fw={700} ta="center">
              {Math.floor(percentage)}%
            </Text>
            <Progress value={percentage} color="quor-primary.7" aria-label="Download progress" />
          </>
        )}
      </Stack>
    </Modal>
  );
}

/** The home screen's update check and its dialog. */
export function UpdateCheck() {
  return <UpdateDialog progress={useUpdateFlow()} />;
}
