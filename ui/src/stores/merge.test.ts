import { describe, expect, it } from "vitest";
import { deepMerge, deepMergeReplacing, type Path } from "./merge";

describe("deepMerge", () => {
  const rows: { name: string; state: unknown; value: unknown; expected: unknown }[] = [
    { name: "objects merge key by key", state: { a: 1, b: { c: 2, d: 3 } }, value: { b: { c: 9 } }, expected: { a: 1, b: { c: 9, d: 3 } } },
    { name: "arrays merge by position, old tail stays", state: [1, 2, 3], value: [7], expected: [7, 2, 3] },
    { name: "a longer array adds entries", state: [1], value: [7, 8], expected: [7, 8] },
    { name: "objects inside arrays merge", state: [{ id: 1, v: "a" }], value: [{ v: "b" }], expected: [{ id: 1, v: "b" }] },
    { name: "undefined keeps the old value", state: { a: 1, b: 2 }, value: { a: undefined, b: 3 }, expected: { a: 1, b: 3 } },
    { name: "undefined inside an array keeps the entry", state: [1, 2], value: [undefined, 5], expected: [1, 5] },
    { name: "null replaces", state: { a: { b: 1 } }, value: { a: null }, expected: { a: null } },
    { name: "an object replaces a scalar", state: { a: 1 }, value: { a: { b: 2 } }, expected: { a: { b: 2 } } },
    { name: "an array replaces an object", state: { a: { b: 1 } }, value: { a: [1] }, expected: { a: [1] } },
    { name: "new keys are added", state: {}, value: { a: { b: 1 } }, expected: { a: { b: 1 } } },
  ];
  it.each(rows)("$name", ({ state, value, expected }) => {
    expect(deepMerge(state, value)).toEqual(expected);
  });

  it("leaves the state it was given untouched", () => {
    const state = { a: { b: [1, 2] } };
    deepMerge(state, { a: { b: [9] } });
    expect(state).toEqual({ a: { b: [1, 2] } });
  });

  it("skips __proto__ so that no input reaches a prototype", () => {
    const value = JSON.parse('{"__proto__": {"polluted": true}, "a": {"__proto__": {"polluted": true}}}');
    const merged = deepMerge<Record<string, unknown>>({ a: {} }, value);
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
    expect(Object.getPrototypeOf(merged)).toBe(Object.prototype);
    expect((merged.a as Record<string, unknown>).polluted).toBeUndefined();
  });
});

describe("deepMergeReplacing", () => {
  const members: Path = ["participant", "members"];
  const rows: { name: string; state: unknown; value: unknown; replaced: Path[]; expected: unknown }[] = [
    {
      name: "a shorter replaced array leaves no old tail",
      state: { participant: { members: [1, 2, 3], contingent_id: 4 } },
      value: { participant: { members: [9] } },
      replaced: [members],
      expected: { participant: { members: [9], contingent_id: 4 } },
    },
    {
      name: "a replaced array that is not given keeps the old one",
      state: { participant: { members: [1, 2] }, scores: [5] },
      value: { scores: [] },
      replaced: [members, ["scores"]],
      expected: { participant: { members: [1, 2] }, scores: [] },
    },
    {
      name: "arrays outside the paths still merge by position",
      state: { scores: [1, 2], other: [1, 2] },
      value: { scores: [7], other: [7] },
      replaced: [["scores"]],
      expected: { scores: [7], other: [7, 2] },
    },
  ];
  it.each(rows)("$name", ({ state, value, replaced, expected }) => {
    expect(deepMergeReplacing(state, value, replaced)).toEqual(expected);
  });
});
