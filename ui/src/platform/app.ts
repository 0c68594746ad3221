import { pluginCall } from "./invoke";

export const getName = () => pluginCall<string>("app", "name");
export const getVersion = () => pluginCall<string>("app", "version");
export const getIdentifier = () => pluginCall<string>("app", "identifier");
export const getBundleType = () => pluginCall<string>("app", "bundle_type");

export type LogLevel = 1 | 2 | 3 | 4 | 5;
/** Into the program's log (1 trace ... 5 error). */
export const log = (level: LogLevel, message: string) => pluginCall<null>("log", "log", { level, message });
export const restart = () => pluginCall<null>("process", "restart");
