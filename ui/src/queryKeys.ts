// Every query key of the interface: the source's name in kebab case, then its arguments. Screens
// take their keys from here, and the writes that change a source invalidate through the same list.
export const queryKeys = {
  appVersion: () => ["get-app-version"] as const,
  events: () => ["get-events"] as const,
  appEvent: (eventId: number) => ["get-app-event", eventId] as const,
  eventClasses: (eventId: number) => ["get-event-classes", eventId] as const,
  eventClass: (classId: number) => ["get-event-class", classId] as const,
  serviceEvents: () => ["fetch-events"] as const,
  /** The match an operator window shows: its kind's bracket-information command and node id. */
  bracketInformation: (command: string, bracketId: string) => [command.replaceAll("_", "-"), bracketId] as const,
  medals: (classId: number) => ["medals", classId] as const,
  ips: () => ["get-ips"] as const,
  juryKey: (jury: number) => ["get-jury-key", jury] as const,
  kataTournament: (poolId: string) => ["kata-tournament", poolId] as const,
  kumiteTournament: (poolId: string) => ["kumite-tournament", poolId] as const,
  kumiteGroupTournament: (poolId: string) => ["kumite-group-tournament", poolId] as const,
};
