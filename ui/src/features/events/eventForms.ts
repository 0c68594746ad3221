import { nameMatches } from "../../components/names";
import { eventClassForm, localDateTime, pick } from "../draw/serviceForms";

type Source = Record<string, unknown>;

export interface SaveEventArgs {
  event: Source;
  eventClasses: Source[];
}

/** Why an event the service gave without `created_at` is not taken over: the events table needs one. */
export const NO_CREATION_DATE = "the service gave it no creation date";

/** What save_event is given to take a service event over; an event without a creation date fails. */
export function saveEventArgs(event: Source): SaveEventArgs {
  const classes = Array.isArray(event.classes) ? (event.classes as Source[]) : [];
  const created = localDateTime(event.created_at);
  if (created === null) throw new Error(NO_CREATION_DATE);
  return {
    event: {
      ...pick(event, ["id", "name", "tournament_system", "game_rule"]),
      created_at: created,
      updated_at: localDateTime(event.updated_at),
    },
    eventClasses: classes.map(eventClassForm),
  };
}

/** The notice of an event that could not be taken over, with the reason (a sentence of its own). */
export function takeOverFailure(error: unknown): string {
  const reason = (error instanceof Error ? error.message : String(error)).trim();
  return `This event cannot be taken over: ${reason}${/[.!?]$/.test(reason) ? "" : "."}`;
}

export interface ClassListChange {
  eventClassesToAdd: Source[];
  eventClassesToDelete: number[];
}

/**
 * Brings the local class list in line with the service's: classes only the service has are added,
 * classes only the device has are removed, classes on both sides are left as they are. An answer
 * without a list of classes that each carry an id fails: read as an empty list, it would remove
 * every stored class with its pools and scores.
 */
export function classListChange(local: readonly { id: number }[], classes: unknown): ClassListChange {
  if (!Array.isArray(classes)) throw new Error("the service's answer holds no class list");
  const service = classes as unknown[];
  if (!service.every((entry) => entry !== null && typeof entry === "object" && Number.isInteger((entry as Source).id)))
    throw new Error("the service's class list holds an entry without an id");
  return classListDifference(local, service as Source[]);
}

function classListDifference(local: readonly { id: number }[], service: readonly Source[]): ClassListChange {
  const localIds = new Set(local.map((entry) => entry.id));
  const serviceIds = new Set(service.map((entry) => entry.id));
  return {
    eventClassesToAdd: service.filter((entry) => !localIds.has(entry.id as number)).map(eventClassForm),
    eventClassesToDelete: local.filter((entry) => !serviceIds.has(entry.id)).map((entry) => entry.id),
  };
}

/**
 * The class search: trimmed, case-blind and blind to the Unicode form (a name stored with combining
 * marks is found by its precomposed form and the reverse); a class without a name never shows.
 */
export function matchesSearch(name: string | null | undefined, search: string): boolean {
  if (!name) return false;
  return nameMatches(name, search);
}
