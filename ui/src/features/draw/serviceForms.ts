// The local forms of the service's records: dates as the native side reads them, and members
// picked in a fixed order.

type Source = Record<string, unknown>;

// The seconds of a time in a leap second. Date knows no second 60: such a time is read one second
// earlier and written back with its 60, which an offset of whole minutes leaves where it was.
const LEAP_SECOND = /(T\d{1,2}:\d{1,2}:)60(?!\d)/;

/**
 * A service date-time as ISO 8601 in UTC with milliseconds and no zone letter
 * (2025-03-01T09:30:00.000), a leap second kept as second 60; absent or empty is null. A text that
 * is no date fails, so nothing half-read is stored.
 */
export function localDateTime(value: unknown): string | null {
  if (value === undefined || value === null || value === "") return null;
  const text = typeof value === "string" ? value : "";
  const leap = LEAP_SECOND.test(text);
  const time = Date.parse(leap ? text.replace(LEAP_SECOND, "$159") : text);
  if (Number.isNaN(time)) throw new Error(`not a date: ${String(value).slice(0, 64)}`);
  const written = new Date(time).toISOString().replace(/Z$/, "");
  return leap ? written.replace(/:59(\.\d+)$/, ":60$1") : written;
}

/** The members the object has, in the order of the list; missing ones stay absent. */
export function pick(source: Source, keys: readonly string[]): Source {
  const picked: Source = {};
  for (const key of keys) if (Object.hasOwn(source, key)) picked[key] = source[key];
  return picked;
}

/** A nested member, null when any step on the way is missing. */
export function nested(source: unknown, ...path: string[]): unknown {
  let value = source;
  for (const key of path) {
    if (value === null || typeof value !== "object") return null;
    value = (value as Source)[key];
  }
  return value ?? null;
}

const CLASS_KEYS = ["id", "event_id", "name", "category", "sub_category", "botb", "checksum", "referchange_mode", "tournament_system"];

/** A service class as save_event and sync_event_classes take it. */
export function eventClassForm(serviceClass: Source): Source {
  return { ...pick(serviceClass, CLASS_KEYS), type_: serviceClass.type };
}
