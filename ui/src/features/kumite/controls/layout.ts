import type { CSSProperties } from "react";

/** A match screen's three columns, 2 : 1 : 2 whatever they hold (the match clock fits its column). */
export const MATCH_COLUMNS: CSSProperties = {
  display: "grid",
  gridTemplateColumns: "minmax(0, 2fr) minmax(0, 1fr) minmax(0, 2fr)",
  gap: "var(--mantine-spacing-md)",
  alignItems: "start",
};

/** A mark or ladder button: shade 7 of the primary colour while on, shade 9 while off. */
export const shade = (on: boolean) => (on ? "quor-primary.7" : "quor-primary.9");

/** The right-hand card runs its rows right to left: buttons at the outer edge, totals inward. */
export const rowDirection = (mirrored: boolean) => (mirrored ? "row-reverse" : "row");
