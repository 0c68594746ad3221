import { bridgeCall } from "./bridge";

// Protected storage of the signed-in user's secrets (the system's secret service); nothing here is
// ever written to the web storage, a file or a log line by the page.

export function getCredential(key: string): Promise<string | null> {
  return bridgeCall<string | null>("/__bridge/credentials/get", { key });
}

export function setCredential(key: string, value: string): Promise<null> {
  return bridgeCall<null>("/__bridge/credentials/set", { key, value });
}

export function deleteCredential(key: string): Promise<null> {
  return bridgeCall<null>("/__bridge/credentials/delete", { key });
}
