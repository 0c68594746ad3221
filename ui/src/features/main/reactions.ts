import type { QueryClient } from "@tanstack/react-query";
import {
  deleteKataTournament,
  deleteKumiteTournament,
  postKataGroup,
  postKumiteTournament,
  putMedals,
  sendWrite,
  type KataGroupBody,
  type MedalBody,
} from "../../api";
import { listen, type UnlistenFn } from "../../platform";
import { queryKeys } from "../../queryKeys";
import { uploadEventClassData } from "../draw/download";

// The start window follows the competition's structural changes: a pool made or removed, a class's
// medal winners changed. Each marks the class stale for the screens and is pushed to the online
// service at once, without waiting for the answer.

type Source = Record<string, unknown>;

export interface ClassRef {
  id: number;
  type_: string;
  category?: string | null;
}

export interface TournamentChange {
  tournament: Source;
  event_class: ClassRef;
}
export interface TournamentDeletion {
  tournament: { id: string };
  event_class: ClassRef;
}
export interface MedalAwardeesChange {
  event_class: ClassRef & Source;
  medals: Source[];
}

export const isTeamKumite = (cls: ClassRef): boolean => cls.type_ === "kumite" && cls.category === "group";

/** The kata pool as the service takes it: each node names its performer by one id. */
export function kataGroupBody(pool: Source): KataGroupBody {
  const nodes = Array.isArray(pool.brackets) ? (pool.brackets as Source[]) : [];
  return {
    id: pool.id as string,
    event_class_id: pool.event_class_id as number,
    pool: pool.pool as number,
    checksum: (pool.checksum ?? null) as string | null,
    brackets: nodes.map((node) => ({
      id: node.id as string,
      participant_id: (node.athlete_id ?? node.contingent_team_id ?? null) as number | null,
      kata_tournament_id: node.kata_tournament_id as string,
      match_num: node.match_num as number,
      parent_id: (node.parent_id ?? null) as string | null,
      lft_uuid: (node.lft_uuid ?? null) as string | null,
      rgt_uuid: (node.rgt_uuid ?? null) as string | null,
    })),
  };
}

export const medalBodies = (medals: readonly Source[]): MedalBody[] =>
  medals.map((medal) => ({
    awardee_id: medal.awardee_id as number,
    event_class_id: medal.event_class_id as number,
    category: (medal.category ?? null) as string | null,
    type: medal.type_ as number,
  }));

const hasClass = (payload: unknown): payload is { event_class: ClassRef } =>
  payload !== null && typeof payload === "object" && (payload as Source).event_class != null;

export function onTournamentChange(payload: unknown, queryClient: QueryClient): void {
  if (!hasClass(payload) || (payload as Source).tournament == null) return;
  const { tournament, event_class } = payload as TournamentChange;
  void queryClient.invalidateQueries({ queryKey: queryKeys.eventClass(event_class.id) });
  if (event_class.type_ === "kumite") postKumiteTournament(event_class.id, tournament);
  else postKataGroup(event_class.id, kataGroupBody(tournament));
}

export function onTournamentDeletion(payload: unknown, queryClient: QueryClient): void {
  if (!hasClass(payload) || (payload as Source).tournament == null) return;
  const { tournament, event_class } = payload as TournamentDeletion;
  void queryClient.invalidateQueries({ queryKey: queryKeys.eventClass(event_class.id) });
  if (event_class.type_ === "kumite") deleteKumiteTournament(tournament.id);
  else deleteKataTournament(tournament.id);
}

export function onMedalAwardeesChange(payload: unknown): void {
  if (!hasClass(payload)) return;
  const { event_class, medals } = payload as MedalAwardeesChange;
  putMedals(event_class.id, medalBodies(Array.isArray(medals) ? medals : []));
  // A team-kumite class's bouts carry their own pushes; the whole class is not sent again.
  if (isTeamKumite(event_class)) return;
  // The upload reads the class when it starts: two changes a moment apart must not race, or the
  // older copy of the class could be the one the service keeps.
  const path = `/event-classes/${event_class.id}/upload`;
  sendWrite(path, { method: "PUT", path, name: `uploading class ${event_class.id}`, start: () => uploadEventClassData(event_class) });
}

/**
 * Registers the three reactions; resolves with the function that removes them. All or nothing: when
 * one registration is refused, the others are removed again before the failure is passed on, or a
 * later mount would find them still there and push every change twice.
 */
export async function listenToClassChanges(queryClient: QueryClient): Promise<UnlistenFn> {
  const registered = await Promise.allSettled([
    listen("change-tournament", (event) => onTournamentChange(event.payload, queryClient)),
    listen("delete-tournament", (event) => onTournamentDeletion(event.payload, queryClient)),
    listen("change-medal-awardees", (event) => onMedalAwardeesChange(event.payload)),
  ]);
  const stops = registered.flatMap((entry) => (entry.status === "fulfilled" ? [entry.value] : []));
  const refused = registered.find((entry) => entry.status === "rejected");
  if (refused) {
    stops.forEach((stop) => stop());
    throw refused.reason;
  }
  return () => stops.forEach((stop) => stop());
}
