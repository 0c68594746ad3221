// Letters drawn as the missing-glyph box, read from the page itself; one plain function, evaluated
// in Chromium by the browser tests and in WebKitGTK by the desktop window test. Every code point of
// the texts of `selector` (but spaces, joiners and marks, which draw nothing alone) is drawn on a
// canvas in its element's own font stack and compared pixel by pixel with unassigned and private-use
// code points drawn the same way. Answers the letters checked and each one drawn as the box.
function missingGlyphs(selector) {
  const canvas = document.createElement("canvas");
  canvas.width = 96;
  canvas.height = 96;
  const context = canvas.getContext("2d", { willReadFrequently: true });
  const draw = (font, text) => {
    context.clearRect(0, 0, 96, 96);
    context.font = font;
    context.textBaseline = "middle";
    context.fillStyle = "#000";
    context.fillText(text, 8, 48);
    return context.getImageData(0, 0, 96, 96).data;
  };
  const same = (a, b) => a.every((value, i) => value === b[i]);
  const found = [];
  const checked = new Set();
  for (const element of document.querySelectorAll(selector)) {
    const style = getComputedStyle(element);
    const font = `${style.fontStyle} ${style.fontWeight} 48px ${style.fontFamily}`;
    const boxes = ["\u0378", "\uE000", "\u{10FFFD}"].map((code) => draw(font, code));
    for (const letter of new Set(element.textContent)) {
      if (/[\s\p{M}\p{Cf}]/u.test(letter)) continue;
      checked.add(letter);
      if (boxes.some((box) => same(box, draw(font, letter))))
        found.push(`${letter} (U+${letter.codePointAt(0).toString(16).toUpperCase()}) of "${element.textContent.trim()}" in ${style.fontFamily}`);
    }
  }
  return { checked: [...checked].join(""), found: [...new Set(found)] };
}
