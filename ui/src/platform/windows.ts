import { pluginCall } from "./invoke";
import { listen, onNativeEvent, type UnlistenFn } from "./events";

// Windows are found by their fixed labels. A call without a label acts on the calling window (the
// bridge knows it by the token).

export type WindowLabel = "main" | "controller" | "panel";

export interface WebviewOptions {
  label: WindowLabel;
  /** An interface route, such as "/controller?type=kata&bracket=x". */
  url: string;
  title?: string;
  maximized?: boolean;
  focus?: boolean;
  fullscreen?: boolean;
  /** The web view's own zoom shortcuts. */
  zoomHotkeysEnabled?: boolean;
  width?: number;
  height?: number;
}

export interface CloseRequestedEvent {
  preventDefault(): void;
}
export type CloseHandler = (event: CloseRequestedEvent) => void | Promise<void>;

export class AppWindow {
  /** undefined: the calling window. */
  constructor(readonly label?: string) {}

  private call<T>(command: string, extra: Record<string, unknown> = {}): Promise<T> {
    return pluginCall<T>("window", command, this.label === undefined ? extra : { label: this.label, ...extra });
  }

  isFullscreen = () => this.call<boolean>("is_fullscreen");
  isMaximized = () => this.call<boolean>("is_maximized");
  isVisible = () => this.call<boolean>("is_visible");
  isFocused = () => this.call<boolean>("is_focused");
  setFullscreen = (value: boolean) => this.call<null>("set_fullscreen", { value });
  setAlwaysOnTop = (value: boolean) => this.call<null>("set_always_on_top", { value });
  setFocus = () => this.call<null>("set_focus");
  maximize = () => this.call<null>("maximize");
  toggleMaximize = () => this.call<null>("internal_toggle_maximize");
  show = () => this.call<null>("show");
  hide = () => this.call<null>("hide");
  /** Asks to close: the window's page may refuse through its close handlers. */
  close = () => this.call<null>("close");
  /** Ends the window without asking its page. */
  destroy = () => this.call<null>("destroy");
}

export function getCurrentWindow(): AppWindow {
  return new AppWindow();
}

/** The open window with this label, or null. */
export async function getWindow(label: WindowLabel): Promise<AppWindow | null> {
  const labels = await getAllWindowLabels();
  return labels.includes(label) ? new AppWindow(label) : null;
}

export function getAllWindowLabels(): Promise<string[]> {
  return pluginCall<string[]>("window", "get_all_windows");
}

/** Opens a window; a label already open is focused instead. */
export async function createWebviewWindow(options: WebviewOptions): Promise<AppWindow> {
  await pluginCall("webview", "create_webview_window", { options });
  return new AppWindow(options.label);
}

export function onWindowCreated(handler: (label: string) => void): Promise<UnlistenFn> {
  return listen<{ label: string }>("window://created", (event) => handler(event.payload.label));
}

export function onWindowDestroyed(handler: (label: string) => void): Promise<UnlistenFn> {
  return listen<{ label: string }>("window://destroyed", (event) => handler(event.payload.label));
}

const closeHandlers = new Set<CloseHandler>();

/** Runs before this window closes; a handler that calls preventDefault keeps the window open. */
export function onCloseRequested(handler: CloseHandler): UnlistenFn {
  closeHandlers.add(handler);
  return () => {
    closeHandlers.delete(handler);
  };
}

/** Runs the close handlers in turn; the window is destroyed unless one of them prevented it. */
export async function runCloseRequest(): Promise<boolean> {
  let prevented = false;
  const event: CloseRequestedEvent = {
    preventDefault: () => {
      prevented = true;
    },
  };
  for (const handler of [...closeHandlers]) {
    try {
      await handler(event);
    } catch (error) {
      console.error("a close handler failed", error);
    }
  }
  if (!prevented) await getCurrentWindow().destroy();
  return !prevented;
}

/** Installs the close-request road; called once at the page's start. */
export function installCloseRequests(): UnlistenFn {
  return onNativeEvent("window://close-requested", () => {
    runCloseRequest().catch((error) => console.error("closing the window", error));
  });
}
