import { useState } from "react";
import { Button, Group, Modal, TextInput } from "@mantine/core";
import type { Side } from "../../../api";
import { confirmScore } from "./juryActions";
import { acceptableText, blurredText, enteredPoints, initialText, scoreWarning, steppedText, storedTenths } from "./scoreEntry";

interface EditScoreDialogProps {
  side: Side;
  jury: number;
  /** The seat's value in tenths when the dialog opened. */
  value: number | null;
  onClose: () => void;
}

/** The operator's score for one jury, in points; a warning for an unusual value never blocks it. */
export function EditScoreDialog({ side, jury, value, onClose }: EditScoreDialogProps) {
  const [text, setText] = useState(() => initialText(value));
  const [busy, setBusy] = useState(false);
  const warning = scoreWarning(enteredPoints(text));

  const confirm = () => {
    setBusy(true);
    void confirmScore(side, jury, storedTenths(text), onClose).finally(() => setBusy(false));
  };

  return (
    <Modal opened onClose={onClose} title={`Edit Jury ${jury}'s Score`} centered>
      <TextInput
        aria-label="Score"
        inputMode="decimal"
        data-autofocus
        value={text}
        error={warning}
        onChange={(event) => {
          const typed = event.currentTarget.value;
          if (acceptableText(typed)) setText(typed);
        }}
        onBlur={() => setText(blurredText(text))}
        onKeyDown={(event) => {
          if (event.key === "ArrowUp" || event.key === "ArrowDown") {
            event.preventDefault();
            setText(steppedText(text, event.key === "ArrowUp" ? 1 : -1));
          }
          if (event.key === "Enter") confirm();
        }}
      />
      <Group justify="flex-end" mt="md">
        <Button onClick={confirm} loading={busy}>
          Confirm
        </Button>
      </Group>
    </Modal>
  );
}
