import { bridgeToken } from "./bridge";

// Files under the Documents folder, shown by the page as image sources. An image load carries no
// header of ours, so the bridge authorises it by an HttpOnly cookie that this call sets.

export async function startAssetSession(): Promise<void> {
  const response = await fetch("/__bridge/asset-session", {
    method: "POST",
    headers: { "X-Bridge-Token": bridgeToken() },
  });
  if (!response.ok) throw `asset session refused: ${response.status}`;
}

/** The address on the bridge origin of an absolute file path. */
export function convertFileSrc(path: string, origin: string = window.location.origin): string {
  return `${origin}/__asset/${encodeURIComponent(path)}`;
}
