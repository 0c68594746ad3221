import { pluginCall } from "./invoke";

export const documentDir = () => pluginCall<string>("path", "resolve_directory", { directory: "document" });
export const join = (...paths: string[]) => pluginCall<string>("path", "join", { paths });
export const normalize = (path: string) => pluginCall<string>("path", "normalize", { path });
export const dirname = (path: string) => pluginCall<string>("path", "dirname", { path });
export const basename = (path: string) => pluginCall<string>("path", "basename", { path });
export const extname = (path: string) => pluginCall<string>("path", "extname", { path });
export const isAbsolute = (path: string) => pluginCall<boolean>("path", "is_absolute", { path });
