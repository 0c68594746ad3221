// The operator window's address names the match it opens: /controller?type=kata&bracket=<node id>.

export type MatchKind = "kata" | "kumite" | "kumite_group";
const MATCH_KINDS: readonly string[] = ["kata", "kumite", "kumite_group"];

export interface ControllerSearch {
  type?: MatchKind;
  bracket?: string;
}

/** Keeps what is well formed and drops the rest, so a bad address opens an empty operator window. */
export function validateControllerSearch(search: Record<string, unknown>): ControllerSearch {
  const result: ControllerSearch = {};
  if (typeof search.type === "string" && MATCH_KINDS.includes(search.type)) result.type = search.type as MatchKind;
  const bracket = search.bracket;
  if ((typeof bracket === "string" && bracket !== "") || typeof bracket === "number") result.bracket = String(bracket);
  return result;
}

/** A path segment that names a stored record by its decimal id; NaN for anything else. */
export function parseId(text: string): number {
  return /^\d+$/.test(text) ? Number(text) : Number.NaN;
}
