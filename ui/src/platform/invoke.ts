import { bridgeCall } from "./bridge";
import type { Command } from "./commands";

export type Args = Record<string, unknown>;

/** Runs an application command by name with camelCase arguments; fails with the command's text. */
export function invoke<T>(command: Command, args: Args = {}): Promise<T> {
  return bridgeCall<T>(`/__bridge/invoke/${encodeURIComponent(command)}`, args);
}

/** Runs a plugin command; the key "plugin:<plugin>|<cmd>" travels as one path segment. */
export function pluginCall<T>(plugin: string, command: string, args: Args = {}): Promise<T> {
  return bridgeCall<T>(`/__bridge/invoke/${encodeURIComponent(`plugin:${plugin}|${command}`)}`, args);
}
