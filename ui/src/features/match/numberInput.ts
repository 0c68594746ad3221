/**
 * What a number input stores: the number typed, 0 once emptied. A half-typed value ("-", "1.")
 * is not a number yet and also stores 0 until it is one.
 */
export function numberEntered(value: number | string): number {
  if (typeof value === "number") return Number.isFinite(value) ? value : 0;
  const parsed = Number(value);
  return value.trim() !== "" && Number.isFinite(parsed) ? parsed : 0;
}
