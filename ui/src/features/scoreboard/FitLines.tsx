import { useLayoutEffect, useRef, type CSSProperties } from "react";
import { TEXT_FONT_HEIGHT } from "../../components/fonts";

/** One text of a column at its full size, in em of the column's own size. */
export interface FitLine {
  text: string;
  size: string;
  style?: CSSProperties;
  testId?: string;
}

interface FitLinesProps {
  /** Top to bottom; a false entry is left out. */
  lines: (FitLine | false)[];
  /** The column itself: its place in the layout, alignment, a height limit. */
  style?: CSSProperties;
  lineHeight?: number;
  /** The smallest share of its full size a text shrinks to; past it the text is cut. */
  floor?: number;
}

/** The share of a line's full size, set by the fitting below and read by its font size. */
const SHARE = "--fit-share";
/** Sub-pixel rounding of the two engines. */
const SLACK = 0.5;
const STEPS = 7;

/** Where the glyphs of an element's text stand: its line boxes can be smaller than the letters. */
function textBox(element: Element): DOMRect | null {
  const range = document.createRange();
  range.selectNodeContents(element);
  const box = range.getBoundingClientRect();
  return box.width === 0 && box.height === 0 ? null : box;
}

const withinWidth = (text: DOMRect | null, column: DOMRect) =>
  text === null || (text.left >= column.left - SLACK && text.right <= column.right + SLACK);
const withinHeight = (text: DOMRect | null, column: DOMRect) =>
  text === null || (text.top >= column.top - SLACK && text.bottom <= column.bottom + SLACK);

/** The largest share in [floor, 1] that fits, to within 1/128 of the range. */
function largestFitting(fits: (share: number) => boolean, floor: number): number {
  if (fits(1)) return 1;
  if (!fits(floor)) return floor;
  let low = floor;
  let high = 1;
  for (let step = 0; step < STEPS; step += 1) {
    const middle = (low + high) / 2;
    if (fits(middle)) low = middle;
    else high = middle;
  }
  return low;
}

const CUT_STYLE = ["display", "-webkit-box-orient", "-webkit-line-clamp", "overflow", "text-overflow"];

function uncut(line: HTMLElement) {
  for (const property of CUT_STYLE) line.style.removeProperty(property);
  delete line.dataset.cut;
}

/**
 * Past the floor: each line keeps the rows that still stand in the column and ends in an ellipsis;
 * the lines below the last row are not shown.
 */
function cut(column: HTMLElement, lines: HTMLElement[]) {
  const bottom = column.getBoundingClientRect().bottom;
  let full = false;
  for (const line of lines) {
    const text = textBox(line);
    if (text === null) continue;
    const box = line.getBoundingClientRect();
    const rowHeight = parseFloat(getComputedStyle(line).lineHeight) || box.height;
    const rows = full ? 0 : Math.floor((bottom - box.top + SLACK) / rowHeight);
    if (rows < 1) {
      line.style.setProperty("display", "none");
      line.dataset.cut = "hidden";
      full = true;
      continue;
    }
    line.style.setProperty("display", "-webkit-box");
    line.style.setProperty("-webkit-box-orient", "vertical");
    line.style.setProperty("-webkit-line-clamp", String(rows));
    line.style.setProperty("overflow", "hidden");
    line.style.setProperty("text-overflow", "ellipsis");
    line.dataset.cut = String(rows);
    if (line.getBoundingClientRect().bottom >= bottom - SLACK) full = true;
  }
}

/**
 * Fits the texts of a column inside it: they wrap at word boundaries; a word wider than the column
 * shrinks its own line; then all lines shrink together until the column's height holds them, down to
 * the floor; only past the floor are they cut.
 */
export function fitColumn(column: HTMLElement, floor: number): void {
  const lines = Array.from(column.children) as HTMLElement[];
  for (const line of lines) {
    line.style.setProperty(SHARE, "1");
    uncut(line);
  }
  const laidOut = column.getBoundingClientRect();
  if (laidOut.width === 0 && laidOut.height === 0) return;

  const widthShares = lines.map((line) => {
    const share = largestFitting((s) => {
      line.style.setProperty(SHARE, String(s));
      return withinWidth(textBox(line), column.getBoundingClientRect());
    }, floor);
    line.style.setProperty(SHARE, "1");
    return share;
  });
  const apply = (share: number) =>
    lines.forEach((line, i) => line.style.setProperty(SHARE, String(Math.min(share, widthShares[i] ?? 1))));
  const fits = () => {
    const box = column.getBoundingClientRect();
    return withinHeight(textBox(column), box) && lines.every((line) => withinWidth(textBox(line), box));
  };
  const share = largestFitting((s) => {
    apply(s);
    return fits();
  }, floor);
  apply(share);
  column.dataset.fitShare = share.toFixed(3);
  if (!fits()) cut(column, lines);
}

/**
 * A column of texts (a name, its contingent and school, a team's name) that stays inside its own
 * box at any window size and with any length of text. The column needs a bounded size from its
 * layout (a grid or flex cell, or a maximum height).
 */
export function FitLines({ lines, style, lineHeight = 1.2, floor = 0.5 }: FitLinesProps) {
  const column = useRef<HTMLDivElement>(null);
  const shown = lines.filter((line): line is FitLine => line !== false);
  const key = shown.map((line) => `${line.size}\u0000${line.text}`).join("\u0001");
  // Letters taller than their line reach beyond the first and the last line: room for them inside
  // the column, in each line's own size, and a pixel for the engines' rounding of the letters' height.
  const overhang = `calc(${Math.max(0, (TEXT_FONT_HEIGHT - lineHeight) / 2)}em + 1px)`;

  useLayoutEffect(() => {
    const element = column.current;
    if (!element) return;
    const refit = () => fitColumn(element, floor);
    refit();
    // A new window size changes the column; a new base size or a late font changes the lines.
    const observer = new ResizeObserver(refit);
    observer.observe(element);
    for (const line of Array.from(element.children)) observer.observe(line);
    document.fonts?.addEventListener("loadingdone", refit);
    return () => {
      observer.disconnect();
      document.fonts?.removeEventListener("loadingdone", refit);
    };
  }, [key, floor]);

  return (
    <div ref={column} data-fit-column="" style={{ minWidth: 0, minHeight: 0, lineHeight, ...style }}>
      {shown.map((line, i) => (
        <div
          key={i}
          // Each text takes its own direction: a right-to-left name is cut at its end.
          dir="auto"
          data-box="text"
          data-testid={line.testId}
          style={{
            textAlign: "match-parent",
            ...line.style,
            fontSize: `calc(${line.size} * var(${SHARE}, 1))`,
            overflowWrap: "normal",
            paddingTop: i === 0 ? overhang : undefined,
            paddingBottom: i === shown.length - 1 ? overhang : undefined,
          }}
        >
          {line.text}
        </div>
      ))}
    </div>
  );
}
