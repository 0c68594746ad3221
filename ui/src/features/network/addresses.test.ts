import { describe, expect, it } from "vitest";
import { automaticIp, externalScoreboardAddress, juryAddress, scoreBugAddress, soundsWith } from "./addresses";

describe("the automatic choice of this machine's address", () => {
  it.each([
    [["10.0.0.5", "192.168.1.20"], null, "192.168.1.20"],
    [["172.16.0.2", "10.0.0.5", "10.1.1.1"], null, "10.0.0.5"],
    [["127.0.0.1", "169.254.3.4"], null, "127.0.0.1"],
    [["169.254.3.4", "127.0.0.1"], null, "169.254.3.4"],
    [["10.192.0.1", "192.0.2.9"], null, "192.0.2.9"],
    [[], null, "127.0.0.1"],
    [["192.168.1.20"], "10.9.9.9", null],
    [undefined, null, null],
  ] as const)("from %j with %j chosen picks %j", (list, chosen, picked) => {
    expect(automaticIp(list, chosen)).toBe(picked);
  });
});

describe("the addresses shown", () => {
  it.each([
    [1, "4f1c", "http://192.168.1.20:8080/jury?jury=1&key=4f1c"],
    [7, "a b&c", "http://192.168.1.20:8080/jury?jury=7&key=a%20b%26c"],
  ])("jury %i with key %j", (jury, key, address) => {
    expect(juryAddress("192.168.1.20", jury, key)).toBe(address);
  });

  it("gives both stream pages on the venue port", () => {
    expect(scoreBugAddress("10.0.0.5")).toBe("http://10.0.0.5:8080/stream");
    expect(externalScoreboardAddress("10.0.0.5")).toBe("http://10.0.0.5:8080/stream?style=1");
  });

  it.each([
    [undefined, "addingScore", true, { addingScore: true, addingWarning: false }],
    [{ addingScore: true, addingWarning: false }, "addingWarning", true, { addingScore: true, addingWarning: true }],
    [{ addingScore: true, addingWarning: true }, "addingScore", false, { addingScore: false, addingWarning: true }],
  ] as const)("sounds %j with %s set to %s", (current, key, value, sounds) => {
    expect(soundsWith(current, key, value)).toEqual(sounds);
  });
});
