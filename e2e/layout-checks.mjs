// Layout checks that run inside a page (pass them to page.evaluate), shared by the layout tests.

/**
 * In the page: every piece of text that reaches past the box that holds it (the nearest box one can
 * see around it: a control, a cell, or anything with a ground or a border of its own) or past the
 * window. A text deliberately cut with an ellipsis is left out: it is clipped inside its box.
 */
export function textOutsideItsBox() {
  const visibleBox = (element) => {
    for (let box = element; box && box !== document.body; box = box.parentElement) {
      if (box.matches("button, td, th, input, label, [role='region']")) return box;
      const style = getComputedStyle(box);
      const ground = style.backgroundColor !== "rgba(0, 0, 0, 0)" && style.backgroundColor !== "transparent";
      if (ground || style.backgroundImage !== "none" || parseFloat(style.borderTopWidth) > 0 || parseFloat(style.borderLeftWidth) > 0) return box;
    }
    return document.body;
  };
  const found = [];
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let text = walker.nextNode(); text; text = walker.nextNode()) {
    const element = text.parentElement;
    if (!text.textContent.trim() || !element || element.getClientRects().length === 0) continue;
    if (getComputedStyle(element).visibility === "hidden" || element.closest("[aria-hidden='true'], svg, style, script")) continue;
    if (getComputedStyle(element).textOverflow === "ellipsis" && /hidden|clip/.test(getComputedStyle(element).overflowX)) continue;
    const holder = visibleBox(element);
    const box = holder.getBoundingClientRect();
    // A box that scrolls (a full-screen dialog) holds more than it shows, by design.
    const scrolls = /auto|scroll/.test(getComputedStyle(holder).overflowY);
    // Text in an area of its own that scrolls (the class tree) is reached by scrolling that area.
    let scrolled = false;
    for (let up = element; up && up !== document.body; up = up.parentElement) {
      const style = getComputedStyle(up);
      if (/auto|scroll/.test(style.overflowX + style.overflowY)) scrolled = true;
    }
    const range = document.createRange();
    range.selectNodeContents(text);
    // A glyph's box is the font's whole ascent and descent: in big figures set tight (line height 1)
    // it stands a little above and below its line, with the ink well inside.
    const slack = Math.max(2, 0.3 * parseFloat(getComputedStyle(element).fontSize));
    for (const rect of range.getClientRects()) {
      if (rect.width === 0) continue;
      const out =
        rect.left < box.left - 1 || rect.right > box.right + 1 || (!scrolls && (rect.top < box.top - slack || rect.bottom > box.bottom + slack)) || (!scrolled && (rect.left < 0 || rect.right > innerWidth + 1));
      if (out) {
        found.push(`"${text.textContent.trim().slice(0, 40)}" at ${Math.round(rect.left)}-${Math.round(rect.right)} in ${Math.round(box.left)}-${Math.round(box.right)}`);
        break;
      }
    }
  }
  return found;
}
