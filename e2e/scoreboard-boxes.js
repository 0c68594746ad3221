// What a scoreboard drawn at the window's size must hold, read from the page itself; one plain
// function, evaluated in Chromium by the browser tests and in WebKitGTK by the desktop window test.
// The board marks its boxes with data-box (texts, pictures, score boxes, chips, lights, the timer,
// the logo) and its fitted text columns with data-fit-column. No two boxes overlap unless one holds
// the other; every box stays in the window and every fitted text in its column; no picture is shown
// that has not loaded. Answers the faults found, each as one line of text.
function scoreboardFaults() {
  const SLACK = 1;
  const faults = [];
  const shown = (element) => {
    for (let e = element; e !== null; e = e.parentElement) if (getComputedStyle(e).display === "none") return false;
    return getComputedStyle(element).visibility !== "hidden";
  };
  // A text's box is where its letters stand, which can reach beyond its element's line boxes; a
  // text cut with an ellipsis shows only what its element holds.
  const textBox = (element) => {
    const range = document.createRange();
    range.selectNodeContents(element);
    const box = range.getBoundingClientRect();
    return box.width === 0 && box.height === 0 ? null : box;
  };
  const boxOf = (element) => (element.dataset.box === "text" && element.dataset.cut === undefined ? textBox(element) : element.getBoundingClientRect());
  const name = (element) => {
    const text = (element.textContent || element.getAttribute("aria-label") || "").trim().slice(0, 30);
    return `${element.dataset.testid ?? element.dataset.box} "${text}"`;
  };
  const at = (b) => `[${Math.round(b.left)},${Math.round(b.top)} to ${Math.round(b.right)},${Math.round(b.bottom)}]`;
  const within = (inner, outer) =>
    inner.left >= outer.left - SLACK && inner.right <= outer.right + SLACK && inner.top >= outer.top - SLACK && inner.bottom <= outer.bottom + SLACK;
  const view = { left: 0, top: 0, right: innerWidth, bottom: innerHeight };

  const boxes = [];
  for (const element of document.querySelectorAll("[data-box]")) {
    if (!shown(element)) continue;
    const box = boxOf(element);
    if (box === null || box.width < SLACK || box.height < SLACK) continue;
    boxes.push({ element, box });
    if (!within(box, view)) faults.push(`${name(element)} ${at(box)} leaves the ${innerWidth}x${innerHeight} window`);
    const column = element.parentElement?.closest("[data-fit-column]");
    if (column && !within(box, column.getBoundingClientRect()))
      faults.push(`${name(element)} ${at(box)} leaves its column ${at(column.getBoundingClientRect())}`);
  }
  for (let i = 0; i < boxes.length; i += 1) {
    for (let j = i + 1; j < boxes.length; j += 1) {
      const a = boxes[i];
      const b = boxes[j];
      if (a.element.contains(b.element) || b.element.contains(a.element)) continue;
      // Two lines of one column follow each other: their letters' boxes may share the room of the
      // taller letters, as any two lines of a text do, but their lines may not overlap.
      const column = a.element.parentElement;
      const lines = column?.hasAttribute("data-fit-column") && column === b.element.parentElement;
      const [p, q] = lines ? [a.element.getBoundingClientRect(), b.element.getBoundingClientRect()] : [a.box, b.box];
      const across = Math.min(p.right, q.right) - Math.max(p.left, q.left);
      const down = Math.min(p.bottom, q.bottom) - Math.max(p.top, q.top);
      if (across > SLACK && down > SLACK) faults.push(`${name(a.element)} ${at(a.box)} overlaps ${name(b.element)} ${at(b.box)}`);
    }
  }
  for (const image of document.images) {
    if (shown(image) && !(image.complete && image.naturalWidth > 0)) faults.push(`a picture that did not load is shown: ${image.getAttribute("src")}`);
  }
  if (boxes.length === 0) faults.push("no box of the board is shown");
  return faults;
}
