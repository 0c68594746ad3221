// Building the service's request addresses and headers: plain functions, so their rules can be
// read and tested apart from any transport.

export type QueryValue = string | number | boolean;
/** Query members in the order they are sent. */
export type Query = ReadonlyArray<readonly [string, QueryValue]>;

/** The base address and the path with exactly one "/" between them, then the query in order. */
export function joinAddress(base: string, path: string, query: Query = []): string {
  const address = `${base.replace(/\/+$/, "")}/${path.replace(/^\/+/, "")}`;
  if (query.length === 0) return address;
  const members = query.map(([name, value]) => `${encodeURIComponent(name)}=${encodeURIComponent(String(value))}`);
  return `${address}?${members.join("&")}`;
}

export const ACCEPT = "application/json, text/plain, */*";

/** Authorization only while a token is known; never an empty one. */
export function requestHeaders(token: string | null, hasBody: boolean): Record<string, string> {
  const headers: Record<string, string> = { Accept: ACCEPT };
  if (hasBody) headers["Content-Type"] = "application/json";
  if (token) headers.Authorization = `Bearer ${token}`;
  return headers;
}

export function failureText(status: number): string {
  return `Request failed with status code ${status}`;
}
