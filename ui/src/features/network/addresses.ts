// The addresses the network panel shows, built from the chosen address of this machine.

const VENUE_PORT = 8080;

/**
 * The address picked when none is chosen yet: the venue's networks are usually 192.x, then 10.x;
 * failing both the first one listed, and loopback on a machine with none. Null while the list has
 * not arrived or an address is already chosen, which is never replaced.
 */
export function automaticIp(addresses: readonly string[] | undefined, chosen: string | null): string | null {
  if (chosen !== null || addresses === undefined) return null;
  return (
    addresses.find((a) => a.startsWith("192.")) ?? addresses.find((a) => a.startsWith("10.")) ?? addresses[0] ?? "127.0.0.1"
  );
}

/** A jury's page; the key of this run lets its posts through. */
export const juryAddress = (ip: string, jury: number, key: string) =>
  `http://${ip}:${VENUE_PORT}/jury?jury=${jury}&key=${encodeURIComponent(key)}`;

export const scoreBugAddress = (ip: string) => `http://${ip}:${VENUE_PORT}/stream`;
export const externalScoreboardAddress = (ip: string) => `http://${ip}:${VENUE_PORT}/stream?style=1`;

/** The sounds object a switch writes: the current one, or both off, with its own key changed. */
export function soundsWith(
  current: { addingScore: boolean; addingWarning: boolean } | null | undefined,
  key: "addingScore" | "addingWarning",
  value: boolean,
) {
  return { addingScore: false, addingWarning: false, ...current, [key]: value };
}
