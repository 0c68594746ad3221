// The interface's one text face, embedded with it (the weights it uses, upright and italic), so that every
// window and both web engines set text, and so wrap and cut names, alike; a machine's own fonts
// would differ from engine to engine. Static faces, not the variable one: with the variable face a
// desktop window's web process held about 27 MiB more native heap after twenty matches.
import "@fontsource/inter/400.css";
import "@fontsource/inter/500.css";
import "@fontsource/inter/600.css";
import "@fontsource/inter/700.css";
import "@fontsource/inter/800.css";
import "@fontsource/inter/900.css";
import "@fontsource/inter/400-italic.css";
import "@fontsource/inter/700-italic.css";

/**
 * The desk's fonts for the scripts Inter lacks (installed by scripts/setup), after Inter so that a
 * Latin, Greek, Cyrillic or Vietnamese name keeps the bundled face. Named rather than left to the
 * engine's fallback so that both engines pick the same face for the same letter; the Japanese cut of
 * the CJK face, which also covers Chinese and Korean. The venue pages name the same list.
 */
export const SCRIPT_FONTS = '"Noto Sans", "Noto Sans Arabic", "Noto Sans Hebrew", "Noto Sans Thai", "Noto Sans Devanagari", "Noto Sans CJK JP", "Noto Color Emoji"';

export const TEXT_FONT = `"Inter", ${SCRIPT_FONTS}, sans-serif`;

/** The height of the face's letters (ascent and descent) in em: taller than a line of height 1. */
export const TEXT_FONT_HEIGHT = 1.211;
