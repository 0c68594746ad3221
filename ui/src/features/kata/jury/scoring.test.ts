import { describe, expect, it } from "vitest";
import { cellMarks, sideTotal, tieBreaker, tied, voteResult, type Seat } from "./scoring";

/** Seats from point values; null for an empty seat; padded to the seven seats. */
const seats = (...values: (number | null)[]): Seat[] =>
  Array.from({ length: 7 }, (_, i) => ({ value: values[i] === undefined || values[i] === null ? null : Math.round(values[i]! * 10) }));

describe("a side's total", () => {
  it.each([
    { name: "five juries", juries: 5, values: [8.0, 7.5, 7.2, 7.0, 6.5], total: 21.7, struck: [1, 5] },
    { name: "five juries, order of juries not of values", juries: 5, values: [7.0, 6.5, 8.0, 7.2, 7.5], total: 21.7, struck: [2, 3] },
    { name: "seven juries, two equal highest", juries: 7, values: [7.0, 8.0, 7.5, 7.2, 8.0, 6.8, 7.1], total: 36.8, struck: [2, 6] },
    { name: "seven juries, two equal lowest", juries: 7, values: [6.5, 8.0, 7.5, 7.2, 7.9, 6.5, 7.1], total: 36.2, struck: [2, 6] },
    { name: "all equal", juries: 5, values: [7.0, 7.0, 7.0, 7.0, 7.0], total: 21.0, struck: [1, 5] },
    { name: "a zero counts as a value", juries: 5, values: [0, 7.5, 7.2, 7.0, 6.5], total: 20.7, struck: [2, 1] },
    { name: "values left beyond five juries are ignored", juries: 5, values: [8.0, 7.5, 7.2, 7.0, 6.5, 10, 0], total: 21.7, struck: [1, 5] },
  ])("$name: $total", ({ juries, values, total, struck }) => {
    const scores = seats(...values);
    expect(sideTotal(scores, juries)).toBe(total);
    const marks = cellMarks(scores, juries);
    expect(marks).toHaveLength(juries);
    marks.forEach((mark, index) => expect(mark).toBe(struck.includes(index + 1) ? "struck" : "counted"));
  });

  it.each([
    { name: "4 of 5 values", juries: 5, values: [8.0, 7.5, null, 7.0, 6.5] },
    { name: "5 of 7 values", juries: 7, values: [8.0, 7.5, 7.2, 7.0, 6.5] },
    { name: "nothing yet", juries: 5, values: [] },
  ])("$name: no total and nothing marked", ({ juries, values }) => {
    const scores = seats(...values);
    expect(sideTotal(scores, juries)).toBeNull();
    expect(cellMarks(scores, juries)).toEqual(Array(juries).fill("plain"));
  });

  it("the fifth value completes a side whose higher seats were left empty", () => {
    const scores = seats(8.0, 7.5, 7.2, 7.0, null);
    expect(sideTotal(scores, 5)).toBeNull();
    scores[4] = { value: 65 };
    expect(sideTotal(scores, 5)).toBe(21.7);
  });
});

describe("the vote", () => {
  const aka = seats(7.0, 7.1, 7.5, 7.0, 7.6);
  const ao = seats(7.2, 7.3, 7.4, 7.5, 7.5);

  it.each([
    { aoOnLeft: true, label: "WINNER: AO 3 - 2" },
    { aoOnLeft: false, label: "WINNER: AO 2 - 3" },
  ])("juries 1, 2 and 4 for AO, 3 and 5 for AKA, AO on the left $aoOnLeft: $label", ({ aoOnLeft, label }) => {
    const { columns, box } = voteResult(aka, ao, 5, aoOnLeft);
    expect(columns.map((c) => c.favours)).toEqual(["ao", "ao", "aka", "ao", "aka"]);
    expect(box).toEqual({ winner: "ao", label });
  });

  it.each([
    { name: "a jury with equal values", ao: seats(7.2, 7.3, 7.5, 7.5, 7.5) },
    { name: "a jury without a value for AO", ao: seats(7.2, 7.3, 7.4, null, 7.5) },
  ])("$name: no box", ({ ao: other }) => {
    const { columns, box } = voteResult(aka, other, 5, true);
    expect(columns.some((c) => c.favours === null)).toBe(true);
    expect(box).toBeNull();
  });

  it("counts only the panel's juries", () => {
    expect(voteResult(seats(8, 8, 8, 6, 6, 9, 9), seats(7, 7, 7, 7, 7, 7, 7), 5, true).box?.label).toBe("WINNER: AKA 2 - 3");
  });
});

describe("the tie breaker", () => {
  it("counts the lowest again, then the highest, until one side is higher", () => {
    const aka = seats(8.0, 7.5, 7.4, 7.1, 6.5);
    const ao = seats(7.9, 7.6, 7.3, 7.1, 6.5);
    expect(sideTotal(aka, 5)).toBe(22);
    expect(sideTotal(ao, 5)).toBe(22);
    expect(tied(22, 22)).toBe(true);

    const [first, second, ...rest] = tieBreaker(aka, ao, 5);
    expect(rest).toEqual([]);
    expect([first!.aka.total, first!.ao.total, first!.higher]).toEqual([28.5, 28.5, null]);
    expect(first!.aka.marks).toEqual(["struck", "counted", "counted", "counted", "recounted"]);
    expect([second!.aka.total, second!.ao.total, second!.higher]).toEqual([36.5, 36.4, "aka"]);
    expect(second!.ao.marks).toEqual(["recounted", "counted", "counted", "counted", "recounted"]);
  });

  it("stops at the first table when it decides", () => {
    const tables = tieBreaker(seats(8.0, 7.5, 7.4, 7.1, 6.6), seats(7.9, 7.6, 7.3, 7.1, 6.5), 5);
    expect(tables).toHaveLength(1);
    expect(tables[0]!.higher).toBe("aka");
  });

  it.each([
    [22, 22.004, true],
    [22, 22.01, false],
    [null, 22, false],
  ])("totals %s and %s tie: %s", (a, b, expected) => {
    expect(tied(a, b)).toBe(expected);
  });
});
