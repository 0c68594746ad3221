// The interface's one text face, embedded with it (every weight, upright and italic), so that every
// window and both web engines set text, and so wrap and cut names, alike; a machine's own fonts
// would differ from engine to engine.
import "@fontsource-variable/inter/wght.css";
import "@fontsource-variable/inter/wght-italic.css";

export const TEXT_FONT = '"Inter Variable", sans-serif';

/** The height of the face's letters (ascent and descent) in em: taller than a line of height 1. */
export const TEXT_FONT_HEIGHT = 1.211;
