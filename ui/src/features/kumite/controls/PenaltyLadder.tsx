import { memo } from "react";
import { Button, SimpleGrid } from "@mantine/core";
import type { Penalty } from "../../../api";
import { PENALTY_LEVELS, penaltyLit, penaltySent } from "../rules";
import { shade } from "./layout";

/** The five penalty buttons; a press hands over the level to send (null clears). */
export const PenaltyLadder = memo(function PenaltyLadder({ penalty, onPress }: { penalty: Penalty | null; onPress: (level: Penalty | null) => void }) {
  return (
    <SimpleGrid cols={5} spacing="xs">
      {PENALTY_LEVELS.map((level) => (
        <Button key={level} size="lg" px="xs" color={shade(penaltyLit(penalty, level))} aria-pressed={penaltyLit(penalty, level)} onClick={() => onPress(penaltySent(penalty, level))}>
          {level.toUpperCase()}
        </Button>
      ))}
    </SimpleGrid>
  );
});
