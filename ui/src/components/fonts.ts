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

export const TEXT_FONT = '"Inter", sans-serif';

/** The height of the face's letters (ascent and descent) in em: taller than a line of height 1. */
export const TEXT_FONT_HEIGHT = 1.211;
