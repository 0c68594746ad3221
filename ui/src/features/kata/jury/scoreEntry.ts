// The hand-entry field of a jury score: points with one decimal, "." or "," as the separator,
// kept between 0 and 10, stepping by a tenth. A value outside 5 to 10 (other than 0) is allowed
// but warned about: a jury may really have given it, and the operator decides.

export const LOWEST_POINTS = 0;
export const HIGHEST_POINTS = 10;
export const STEP_POINTS = 0.1;
export const INVALID_SCORE = "Invalid score";

/** What a seat opens the dialog with: its value in points, 7.0 when empty, an empty field for 0. */
export function initialText(value: number | null): string {
  if (value === null) return "7.0";
  return value === 0 ? "" : (value / 10).toFixed(1);
}

/** The text as typed, with either separator; an emptied or unreadable field counts as 0. */
export function enteredPoints(text: string): number {
  const normalised = text.trim().replace(",", ".");
  if (normalised === "" || !/^\d*\.?\d*$/.test(normalised) || normalised === ".") return 0;
  const parsed = Number(normalised);
  return Number.isFinite(parsed) ? parsed : 0;
}

/** Whether a keystroke's result may stand in the field: digits with at most one separator. */
export const acceptableText = (text: string) => /^\d{0,2}([.,]\d*)?$/.test(text);

export const clampPoints = (points: number) => Math.min(HIGHEST_POINTS, Math.max(LOWEST_POINTS, points));

/** The field's text once it loses focus: brought inside 0 to 10, the typed form kept otherwise. */
export function blurredText(text: string): string {
  if (text.trim() === "") return text;
  const points = enteredPoints(text);
  return clampPoints(points) === points ? text : String(clampPoints(points));
}

/** One step up or down from what is typed, to whole tenths, inside the bounds. */
export function steppedText(text: string, direction: 1 | -1): string {
  const tenths = Math.round(enteredPoints(text) * 10) + direction;
  return (clampPoints(tenths / 10)).toFixed(1);
}

export function scoreWarning(points: number): string | null {
  return points === 0 || (points >= 5 && points <= 10) ? null : INVALID_SCORE;
}

/**
 * What is stored: whole tenths, the unit of the store, the devices and the jury relay; the points
 * sent to the database are the same tenths, so both agree on an entry such as 7.25.
 */
export function storedTenths(text: string): number {
  return Math.round(clampPoints(enteredPoints(text)) * 10);
}
