import { describe, expect, it } from "vitest";
import { localDateTime } from "../draw/serviceForms";
import { classListChange, matchesSearch, NO_CREATION_DATE, saveEventArgs, takeOverFailure } from "./eventForms";

const serviceClass = (id: number) => ({
  id,
  event_id: 5,
  name: `Class ${id}`,
  category: "single",
  sub_category: null,
  botb: false,
  checksum: `c${id}`,
  referchange_mode: "",
  tournament_system: "single_elimination",
  type: "kumite",
  drawn: true,
});

describe("local date-times", () => {
  it.each<[unknown, string | null]>([
    ["2025-03-01T10:30:00+01:00", "2025-03-01T09:30:00.000"],
    ["2026-01-05T09:00:00.000000Z", "2026-01-05T09:00:00.000"],
    ["2016-12-31T23:59:60Z", "2016-12-31T23:59:60.000"],
    ["2016-12-31T23:59:60.5Z", "2016-12-31T23:59:60.500"],
    ["2017-01-01T00:59:60+01:00", "2016-12-31T23:59:60.000"],
    ["", null],
    [null, null],
    [undefined, null],
  ])("%s is stored as %s", (text, stored) => expect(localDateTime(text)).toBe(stored));

  it.each(["soon", "2016-12-31T23:59:61", "2016-12-31T23:60:00"])("refuses %s, which is no date", (text) =>
    expect(() => localDateTime(text)).toThrow(/not a date/),
  );
});

describe("taking a service event over", () => {
  it("picks the event's members, dates in local form, and each class with its type as type_", () => {
    const args = saveEventArgs({
      id: 5,
      name: "Open",
      tournament_system: "referchange",
      game_rule: "wkf",
      created_at: "2025-03-01T10:30:00+01:00",
      extra: 1,
      classes: [serviceClass(1)],
    });
    expect(args.event).toEqual({ id: 5, name: "Open", tournament_system: "referchange", game_rule: "wkf", created_at: "2025-03-01T09:30:00.000", updated_at: null });
    expect(Object.keys(args.eventClasses[0] ?? {})).toEqual([
      "id", "event_id", "name", "category", "sub_category", "botb", "checksum", "referchange_mode", "tournament_system", "type_",
    ]);
    expect(args.eventClasses[0]?.type_).toBe("kumite");
  });

  it.each([undefined, null, ""])("refuses an event whose created_at is %j", (created_at) =>
    expect(() => saveEventArgs({ id: 5, name: "Open", created_at, classes: [] })).toThrow(NO_CREATION_DATE));

  it.each([
    [new Error(NO_CREATION_DATE), "This event cannot be taken over: the service gave it no creation date."],
    ["UNIQUE constraint failed: events.id", "This event cannot be taken over: UNIQUE constraint failed: events.id."],
    [new Error("not a date: soon"), "This event cannot be taken over: not a date: soon."],
    ["Record not found.", "This event cannot be taken over: Record not found."],
  ])("tells why an event is not taken over: %s", (error, notice) => expect(takeOverFailure(error)).toBe(notice));
});

describe("Refresh List", () => {
  it("adds what only the service has and removes what only the device has, in each side's order", () => {
    const change = classListChange([{ id: 4 }, { id: 2 }], [3, 1, 2].map(serviceClass));
    expect(change.eventClassesToAdd.map((entry) => entry.id)).toEqual([3, 1]);
    expect(change.eventClassesToAdd[0]?.tournament_system).toBe("single_elimination");
    expect(change.eventClassesToDelete).toEqual([4]);
  });

  it.each<[string, unknown]>([
    ["no list", undefined],
    ["null", null],
    ["an object", { 1: serviceClass(1) }],
    ["an entry without an id", [serviceClass(1), { name: "x" }]],
    ["an entry that is no object", [serviceClass(1), 2]],
    ["a text id", [{ ...serviceClass(1), id: "1" }]],
  ])("fails on a class list that is %s, so nothing is removed", (_, classes) => {
    expect(() => classListChange([{ id: 1 }, { id: 2 }], classes)).toThrow();
  });

  it("changes nothing when both sides hold the same classes", () => {
    expect(classListChange([{ id: 1 }], [serviceClass(1)])).toEqual({ eventClassesToAdd: [], eventClassesToDelete: [] });
  });
});

describe("class search", () => {
  it.each<[string | null, string, boolean]>([
    ["Kumite Male -60kg", "  MALE ", true],
    ["Kata Female", " MALE", true],
    ["Kata Female", "kumite", false],
    ["Kata", "", true],
    [null, "", false],
    ["", "", false],
  ])("%s with %j: %s", (name, search, shown) => expect(matchesSearch(name, search)).toBe(shown));
});
