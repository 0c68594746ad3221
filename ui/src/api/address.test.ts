import { describe, expect, it } from "vitest";
import { ACCEPT, failureText, joinAddress, requestHeaders, type Query } from "./address";

describe("joinAddress", () => {
  const rows: [base: string, path: string, query: Query, expected: string][] = [
    ["https://svc.example", "events", [], "https://svc.example/events"],
    ["https://svc.example", "/me", [], "https://svc.example/me"],
    ["https://svc.example/", "/me", [], "https://svc.example/me"],
    ["https://svc.example/", "events", [], "https://svc.example/events"],
    ["http://127.0.0.1:4000", "//login", [], "http://127.0.0.1:4000/login"],
    [
      "https://svc.example",
      "events",
      [["administrated", 1], ["noPagination", 1], ["showAll", 1], ["include", "classes"]],
      "https://svc.example/events?administrated=1&noPagination=1&showAll=1&include=classes",
    ],
    ["https://svc.example", "x", [["name", "a b&c"]], "https://svc.example/x?name=a%20b%26c"],
  ];
  it.each(rows)("%s + %s", (base, path, query, expected) => {
    expect(joinAddress(base, path, query)).toBe(expected);
  });
});

describe("requestHeaders", () => {
  const rows: [name: string, token: string | null, hasBody: boolean, expected: Record<string, string>][] = [
    ["signed out, no body: no Authorization at all", null, false, { Accept: ACCEPT }],
    ["an empty token counts as none", "", true, { Accept: ACCEPT, "Content-Type": "application/json" }],
    ["signed in with a body", "t0k", true, { Accept: ACCEPT, "Content-Type": "application/json", Authorization: "Bearer t0k" }],
    ["signed in without a body", "t0k", false, { Accept: ACCEPT, Authorization: "Bearer t0k" }],
  ];
  it.each(rows)("%s", (_name, token, hasBody, expected) => {
    expect(requestHeaders(token, hasBody)).toStrictEqual(expected);
  });
});

it.each([401, 404, 422, 500])("failure text for %i", (status) => {
  expect(failureText(status)).toBe(`Request failed with status code ${status}`);
});
