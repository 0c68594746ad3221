import { memo } from "react";
import { Box, Button } from "@mantine/core";
import { useCompactMatch } from "../../match/compactMatch";
import { DECISIONS, type Decision } from "../rules";
import "./decisionButtons.css";

/** "Winner", "Hantai", "Shikkaku", "Kikken": two columns, four on a card of 42rem or more. */
export const DecisionButtons = memo(function DecisionButtons({ onDecide }: { onDecide: (status: Decision) => void }) {
  const compact = useCompactMatch();
  return (
    <Box className="decision-buttons-frame" mt={compact ? "md" : "xl"}>
      <div className="decision-buttons">
        {DECISIONS.map((decision) => (
          <Button key={decision.status} size="lg" color={decision.color} onClick={() => onDecide(decision.status)}>
            {decision.label}
          </Button>
        ))}
      </div>
    </Box>
  );
});
