// Layout checks that run inside a page (pass them to page.evaluate), shared by the layout tests.

/**
 * In the page: every piece of text that reaches past the box that holds it (its button, cell, card,
 * input) or past the window. A name deliberately cut with an ellipsis is left out: it is clipped
 * inside its box and carries the whole text as a tooltip.
 */
export function textOutsideItsBox() {
  const found = [];
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let text = walker.nextNode(); text; text = walker.nextNode()) {
    const element = text.parentElement;
    if (!text.textContent.trim() || !element || element.getClientRects().length === 0) continue;
    if (getComputedStyle(element).visibility === "hidden" || element.closest("[aria-hidden='true'], svg, style, script")) continue;
    if (getComputedStyle(element).textOverflow === "ellipsis" && element.title) continue;
    const holder = element.closest("button, td, th, input, label, [role='region'], .mantine-Card-root, .mantine-Paper-root") ?? element;
    const box = holder.getBoundingClientRect();
    // A box that scrolls (a full-screen dialog) holds more than it shows, by design.
    const scrolls = /auto|scroll/.test(getComputedStyle(holder).overflowY);
    const range = document.createRange();
    range.selectNodeContents(text);
    // A glyph's box is the font's whole ascent and descent: in big figures set tight (line height 1)
    // it stands a little above and below its line, with the ink well inside.
    const slack = Math.max(2, 0.3 * parseFloat(getComputedStyle(element).fontSize));
    for (const rect of range.getClientRects()) {
      if (rect.width === 0) continue;
      const out =
        rect.left < box.left - 1 || rect.right > box.right + 1 || (!scrolls && (rect.top < box.top - slack || rect.bottom > box.bottom + slack)) || rect.left < 0 || rect.right > innerWidth + 1;
      if (out) {
        found.push(`"${text.textContent.trim().slice(0, 40)}" at ${Math.round(rect.left)}-${Math.round(rect.right)} in ${Math.round(box.left)}-${Math.round(box.right)}`);
        break;
      }
    }
  }
  return found;
}
