// Names as the operator reads them: they come in every script and in either Unicode form (a
// service may send "Nguyễn" precomposed or as letters with combining marks). They are stored and
// sent exactly as they came; only comparing and capitals work on a form of their own.

/** The form a name is compared in: NFC, case-folded, trimmed; the two forms of one name give one key. */
export function searchKey(text: string): string {
  // Lower, then upper, then lower again folds what a single lowering leaves apart (final sigma, "ß"
  // against "SS"); NFC after, as case mapping can decompose.
  return text.normalize("NFC").toLowerCase().toUpperCase().toLowerCase().normalize("NFC").trim();
}

/** Whether `name` holds `search`, both in their search form; an empty search holds every name. */
export function nameMatches(name: string, search: string): boolean {
  return searchKey(name).includes(searchKey(search));
}

// One Greek letter with the marks that follow it.
const GREEK_LETTER = /[\u0370-\u03ff\u1f00-\u1fff][\u0300-\u036f]*/gu;
// The accents and breathings Greek capitals never carry (acute or tonos, grave, circumflex, the two
// breathings, koronis, the iota subscript); the dialytika stays.
const CAPITAL_FREE_MARKS = /[\u0300\u0301\u0313\u0314\u0342\u0343\u0345]/gu;
const STRESS = /[\u0300\u0301\u0342]/u;
// A stressed first vowel of what would otherwise read as a diphthong ("άι", "όυ"): without its
// accent, the second vowel takes a dialytika so the two still read apart ("ΆΙ" is "ΑΪ").
const DIPHTHONG_FIRST = new Set(["Α", "Ε", "Η", "Ο", "Υ"]);
const DIPHTHONG_SECOND = new Set(["Ι", "Υ"]);

/**
 * A name in capitals as the scoreboard shows it. Without the name's language, Greek capitals are
 * written as Greek writes them, without their accents (the engines' upper-casing keeps them unless
 * the text is marked Greek); every other script is upper-cased as it is.
 */
export function inCapitals(name: string): string {
  const upper = name.toUpperCase();
  let out = "";
  let last = 0;
  // The previous Greek letter, when it ends where this one begins and lost a stress mark.
  let stressedBefore: { base: string; end: number } | null = null;
  for (const match of upper.matchAll(GREEK_LETTER)) {
    const start = match.index;
    const letter = match[0].normalize("NFD");
    const base = letter[0] ?? "";
    const stressed = STRESS.test(letter);
    let plain = letter.replace(CAPITAL_FREE_MARKS, "");
    const opensDiphthong = stressedBefore !== null && stressedBefore.end === start && DIPHTHONG_FIRST.has(stressedBefore.base);
    if (opensDiphthong && !stressed && DIPHTHONG_SECOND.has(base) && !plain.includes("\u0308")) plain = base + "\u0308" + plain.slice(1);
    out += upper.slice(last, start) + plain.normalize("NFC");
    last = start + match[0].length;
    stressedBefore = stressed ? { base, end: last } : null;
  }
  return out + upper.slice(last);
}
