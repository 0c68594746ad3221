import { describe, expect, it } from "vitest";
import { inCapitals, nameMatches } from "./names";

describe("inCapitals", () => {
  it.each([
    ["Γιώργος Παπαδόπουλος", "ΓΙΩΡΓΟΣ ΠΑΠΑΔΟΠΟΥΛΟΣ"],
    // The name as letters and combining marks gives the same capitals.
    ["Γιώργος Παπαδόπουλος".normalize("NFD"), "ΓΙΩΡΓΟΣ ΠΑΠΑΔΟΠΟΥΛΟΣ"],
    ["Ἀθηνᾶ Ὀδυσσεύς", "ΑΘΗΝΑ ΟΔΥΣΣΕΥΣ"],
    // The dialytika stays (also where the tonos shared its letter), and a stressed vowel before ι or
    // υ hands the second one a dialytika so the two still read apart.
    ["Ευφροσύνη Προΐστου", "ΕΥΦΡΟΣΥΝΗ ΠΡΟΪΣΤΟΥ"],
    ["ΐ ΰ", "Ϊ Ϋ"],
    ["Λάιος Μάιος", "ΛΑΪΟΣ ΜΑΪΟΣ"],
    ["Ευάγγελος", "ΕΥΑΓΓΕΛΟΣ"],
    // Other scripts keep their accents; scripts without case are left as they are.
    ["Nguyễn Thị Ánh", "NGUYỄN THỊ ÁNH"],
    ["José Müller Ñúñez", "JOSÉ MÜLLER ÑÚÑEZ"],
    ["Ёлкина Йо́шкар", "ЁЛКИНА ЙО́ШКАР"],
    ["محمد عبد الله", "محمد عبد الله"],
    ["山田 太郎", "山田 太郎"],
    ["", ""],
  ])("%s → %s", (name, capitals) => {
    expect(inCapitals(name)).toBe(capitals);
  });
});

describe("nameMatches", () => {
  const nfc = "Nguyễn Thị Ánh".normalize("NFC");
  const nfd = nfc.normalize("NFD");
  it.each([
    [nfd, nfc.slice(0, 6), true],
    [nfc, nfd.slice(0, 8), true],
    [nfd, "nguyễn".normalize("NFD"), true],
    [nfc, "THỊ", true],
    ["Ωμέγα Κλάσης", "ΩΜΈΓΑ", true],
    ["Ὀδυσσεύς", "ὀδυσσεύσ", true],
    ["Straße Open", "STRASSE", true],
    ["  Kata Men  ", " kata men ", true],
    [nfc, "Nguyen", false],
    ["محمد عبد الله", "عبد", true],
    ["山田 太郎", "太郎", true],
  ])("%s holds %s: %s", (name, search, found) => {
    expect(nameMatches(name, search)).toBe(found);
  });
});
