import { describe, expect, it } from "vitest";
import { createSavedTimes, standingTime, type KeyValueStorage } from "./savedTime";

/** A storage whose writes answer late, the first slowest, as bridge calls may. */
function slowStorage() {
  const stored = new Map<string, string>();
  const arrived: string[] = [];
  let delay = 30;
  const later = (apply: () => void, label: string) =>
    new Promise<null>((resolve) =>
      setTimeout(() => {
        apply();
        arrived.push(label);
        resolve(null);
      }, (delay = Math.max(1, delay - 10))),
    );
  const storage: KeyValueStorage = {
    getItem: (key) => stored.get(key) ?? null,
    setItem: (key, value) => later(() => stored.set(key, value), `set ${key}=${value}`),
    removeItem: (key) => later(() => stored.delete(key), `remove ${key}`),
  };
  return { storage, stored, arrived };
}

describe("saved match times", () => {
  it("keeps each match under its kind and id, as decimal milliseconds", async () => {
    const { storage, stored } = slowStorage();
    const times = createSavedTimes(storage);
    await Promise.all([times.write("kumite", "m1", 83_400), times.write("kata", "m1", 1000.4), times.write("kumite-group", "b7", 5)]);
    expect(Object.fromEntries(stored)).toEqual({ "time-kumite-m1": "83400", "time-kata-m1": "1000", "time-kumite-group-b7": "5" });
    expect(times.read("kumite", "m1")).toBe(83_400);
    expect(times.read("kumite", "m2")).toBeNull();
  });

  it("never lets a tick's write overtake a later removal", async () => {
    const { storage, stored } = slowStorage();
    const times = createSavedTimes(storage);
    void times.write("kumite", "m1", 170_000);
    void times.write("kumite", "m1", 169_900);
    expect(times.read("kumite", "m1")).toBe(169_900);
    await times.remove("kumite", "m1");
    expect(stored.has("time-kumite-m1")).toBe(false);
    expect(times.read("kumite", "m1")).toBeNull();
  });

  it("folds the writes that wait, so a slow storage gets the newest value only", async () => {
    const { storage, arrived } = slowStorage();
    const times = createSavedTimes(storage);
    const writes = [170_000, 169_900, 169_800, 169_700].map((ms) => times.write("kata", "k", ms));
    await Promise.all(writes);
    expect(arrived).toEqual(["set time-kata-k=170000", "set time-kata-k=169700"]);
  });

  it.each(["", "abc", "-100", "1e5", "12.5", " "])("reads the damaged value %j as nothing saved", (text) => {
    const storage: KeyValueStorage = { getItem: () => text, setItem: () => null, removeItem: () => null };
    expect(createSavedTimes(storage).read("kumite", "m1")).toBeNull();
  });

  it.each([
    ["kumite", 83_400, 180_000, 83_400],
    ["kumite", null, 180_000, 180_000],
    ["kata", 0, 120_000, 0],
    ["kumite-group", 83_400, 180_000, 180_000],
  ] as const)("a loaded %s match with %s saved and preset %i stands at %i", (kind, saved, start, standing) => {
    expect(standingTime(kind, saved, start)).toBe(standing);
  });
});
