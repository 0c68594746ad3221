import { describe, expect, it } from "vitest";
import { acceptableText, blurredText, enteredPoints, initialText, scoreWarning, steppedText, storedTenths } from "./scoreEntry";

describe("the score field", () => {
  it.each([
    { typed: "7.5", points: 7.5, tenths: 75, warning: null },
    { typed: "7,5", points: 7.5, tenths: 75, warning: null },
    { typed: "10", points: 10, tenths: 100, warning: null },
    { typed: "5", points: 5, tenths: 50, warning: null },
    { typed: "0", points: 0, tenths: 0, warning: null },
    { typed: "", points: 0, tenths: 0, warning: null },
    { typed: "3", points: 3, tenths: 30, warning: "Invalid score" },
    { typed: "4,9", points: 4.9, tenths: 49, warning: "Invalid score" },
    { typed: "7.25", points: 7.25, tenths: 73, warning: null },
    { typed: "12", points: 12, tenths: 100, warning: "Invalid score" },
  ])("'$typed' is $points points, stored as $tenths, warning $warning", ({ typed, points, tenths, warning }) => {
    expect(enteredPoints(typed)).toBe(points);
    expect(storedTenths(typed)).toBe(tenths);
    expect(scoreWarning(enteredPoints(typed))).toBe(warning);
  });

  it.each([
    ["12", "10"],
    ["10.5", "10"],
    ["9,9", "9,9"],
    ["", ""],
  ])("'%s' becomes '%s' when the field loses focus", (typed, left) => {
    expect(blurredText(typed)).toBe(left);
  });

  it.each([
    ["7.0", 1, "7.1"],
    ["7,0", -1, "6.9"],
    ["10", 1, "10.0"],
    ["", -1, "0.0"],
  ])("'%s' stepped by %i gives '%s'", (typed, direction, result) => {
    expect(steppedText(typed, direction as 1 | -1)).toBe(result);
  });

  it.each([
    [null, "7.0"],
    [0, ""],
    [85, "8.5"],
    [100, "10.0"],
  ])("a seat holding %s opens with '%s'", (value, text) => {
    expect(initialText(value)).toBe(text);
  });

  it.each([
    ["7.5", true],
    ["7,", true],
    ["", true],
    ["7.5.1", false],
    ["-1", false],
    ["abc", false],
    ["100", false],
  ])("'%s' may be typed: %s", (text, accepted) => {
    expect(acceptableText(text)).toBe(accepted);
  });
});
