import { Button, Stack } from "@mantine/core";
import { IconEye, IconEyeOff, IconUser, IconUsersGroup } from "@tabler/icons-react";
import { useKataMatch } from "../../stores";
import { useCompactMatch } from "../match/compactMatch";

/** What the scoreboard shows of the match: one side or both, with or without the scores. */
export function DisplayButtons() {
  const { showBoth, showScore, setShowBoth, setShowScore } = useKataMatch();
  const size = useCompactMatch() ? "xs" : "sm";
  return (
    <Stack gap="xs">
      <Button fullWidth size={size} leftSection={showBoth ? <IconUser size={16} /> : <IconUsersGroup size={16} />} onClick={() => setShowBoth(!showBoth)}>
        {showBoth ? "Show Active Only" : "Show Both"}
      </Button>
      <Button fullWidth size={size} leftSection={showScore ? <IconEyeOff size={16} /> : <IconEye size={16} />} onClick={() => setShowScore(!showScore)}>
        {showScore ? "Hide" : "Show"} Score
      </Button>
    </Stack>
  );
}
