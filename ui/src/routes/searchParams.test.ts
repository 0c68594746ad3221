import { expect, it } from "vitest";
import { parseId, validateControllerSearch } from "./searchParams";

it.each([
  [{ type: "kata", bracket: "x" }, { type: "kata", bracket: "x" }],
  [{ type: "kumite_group", bracket: 42 }, { type: "kumite_group", bracket: "42" }],
  [{ type: "boxing", bracket: "" }, {}],
  [{}, {}],
])("controller search %j", (search, expected) => {
  expect(validateControllerSearch(search)).toStrictEqual(expected);
});

it.each([["12", 12], ["0", 0], ["1e3", NaN], ["-1", NaN], ["", NaN], ["abc", NaN]])("id %s", (text, expected) => {
  expect(parseId(text)).toBe(expected);
});
