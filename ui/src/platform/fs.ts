import { pluginCall } from "./invoke";
import { base64ToBytes } from "./base64";

export const exists = (path: string) => pluginCall<boolean>("fs", "exists", { path });
export const readTextFile = (path: string) => pluginCall<string>("fs", "read_text_file", { path });
export async function readFile(path: string): Promise<Uint8Array> {
  const { data } = await pluginCall<{ data: string }>("fs", "read_file", { path });
  return base64ToBytes(data);
}
/** Only under the Documents folder. */
export const mkdir = (path: string, recursive = true) => pluginCall<null>("fs", "mkdir", { path, recursive });
