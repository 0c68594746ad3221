// The interface's only road to the native side. Every call fails as a rejected promise carrying
// the native side's error text.
export { startPlatform } from "./start";
export { invoke, pluginCall, type Args } from "./invoke";
export { COMMANDS, type Command } from "./commands";
export { listen, emit, emitTo, onEventsMissed, type NativeEvent, type UnlistenFn } from "./events";
export {
  AppWindow,
  getCurrentWindow,
  getWindow,
  getAllWindowLabels,
  createWebviewWindow,
  onWindowCreated,
  onWindowDestroyed,
  onCloseRequested,
  type WindowLabel,
  type WebviewOptions,
  type CloseRequestedEvent,
} from "./windows";
export { loadStore, patchStore, getStoreKey, setStoreKey, onStoreChange, type StoreState } from "./stores";
export { httpFetch, forgetCookies, WrongClockError, type HttpRequestInit } from "./http";
export { getCredential, setCredential, deleteCredential } from "./credentials";
export { webStorage } from "./webStorage";
export { convertFileSrc } from "./assets";
export * as path from "./paths";
export * as fs from "./fs";
export { openUrl, revealItemInDir } from "./opener";
export { ask, confirm, message, type DialogOptions } from "./dialogs";
export { getName, getVersion, getIdentifier, getBundleType, log, restart, type LogLevel } from "./app";
export { getServiceBase } from "./service";
export { checkForUpdate, downloadAndInstall, type Update, type DownloadEvent } from "./updater";
