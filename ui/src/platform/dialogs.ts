import { bridgeCall } from "./bridge";
import { pluginCall } from "./invoke";
import { onNativeEvent, type UnlistenFn } from "./events";

export interface DialogOptions {
  title?: string;
  kind?: "info" | "warning" | "error";
  okLabel?: string;
  cancelLabel?: string;
}

// Options not given are left out of the call (the native side has its defaults).
const args = (message: string, options: DialogOptions) => ({ message, ...options });

export const ask = (message: string, options: DialogOptions = {}) => pluginCall<boolean>("dialog", "ask", args(message, options));
export const confirm = (message: string, options: DialogOptions = {}) => pluginCall<boolean>("dialog", "confirm", args(message, options));
export const message = (text: string, options: DialogOptions = {}) => pluginCall<null>("dialog", "message", args(text, options));

interface DialogOpen {
  id: string | number;
  kind: string | null;
  title: string | null;
  message: string;
  okLabel: string | null;
  cancelLabel: string | null;
}

/**
 * Without a desktop the shell hands its dialogs to the calling page, which shows them with the
 * browser's own dialogs and answers. A plain message is shown with alert(); everything else asks.
 */
export function installHeadlessDialogs(): UnlistenFn {
  return onNativeEvent<DialogOpen>("dialog://open", ({ payload }) => {
    const text = payload.title ? `${payload.title}\n\n${payload.message}` : payload.message;
    let answer: "accepted" | "declined";
    if (payload.kind === "message") {
      window.alert(text);
      answer = "accepted";
    } else {
      answer = window.confirm(text) ? "accepted" : "declined";
    }
    bridgeCall("/__bridge/dialog/answer", { id: payload.id, answer }).catch((error) =>
      console.error("answering a dialog", error),
    );
  });
}
