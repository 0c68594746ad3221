// The two merge rules of the stores' actions.

export type Plain = Record<string, unknown>;

export function isPlainObject(value: unknown): value is Plain {
  if (value === null || typeof value !== "object") return false;
  const proto = Object.getPrototypeOf(value);
  return proto === Object.prototype || proto === null;
}

/** The keys of the new value replace the same keys of the state; other keys stay. */
export function shallowMerge<T extends object>(state: T, value: Partial<T>): T {
  return { ...state, ...value };
}

/**
 * Merges value into a copy of state: objects key by key, arrays position by position (a shorter
 * new array leaves the old trailing entries), an undefined new value keeps the old one, and the
 * key "__proto__" is skipped so that no input reaches a prototype.
 */
export function deepMerge<T>(state: T, value: unknown): T {
  if (value === undefined) return state;
  if (Array.isArray(state) && Array.isArray(value)) {
    const merged: unknown[] = [...state];
    value.forEach((entry, index) => {
      merged[index] = deepMerge(merged[index], entry);
    });
    return merged as T;
  }
  if (isPlainObject(state) && isPlainObject(value)) {
    const merged: Plain = { ...state };
    for (const key of Object.keys(value)) {
      if (key === "__proto__") continue;
      merged[key] = deepMerge(merged[key], value[key]);
    }
    return merged as T;
  }
  return value as T;
}

/** A path of keys into a nested value, such as ["aka", "scores"]. */
export type Path = readonly string[];

function valueAt(value: unknown, path: Path): unknown {
  let current = value;
  for (const key of path) {
    if (!isPlainObject(current)) return undefined;
    current = current[key];
  }
  return current;
}

function withValueAt<T>(state: T, path: Path, replacement: unknown): T {
  const [key, ...rest] = path;
  if (key === undefined) return replacement as T;
  const base: Plain = isPlainObject(state) ? state : {};
  return { ...base, [key]: withValueAt(base[key], rest, replacement) } as T;
}

/**
 * The deep merge, after which each array that the new value carries at one of the paths is put
 * in place of the old one (lists whose length is their meaning: scores, members, coming matches).
 */
export function deepMergeReplacing<T>(state: T, value: unknown, replaced: readonly Path[]): T {
  let merged = deepMerge(state, value);
  for (const path of replaced) {
    const given = valueAt(value, path);
    if (Array.isArray(given)) merged = withValueAt(merged, path, [...given]);
  }
  return merged;
}
