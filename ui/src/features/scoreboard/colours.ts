import type { Side } from "../../api";
import { PAGE_BACKGROUND, PRIMARY_TEXT } from "../../components/theme";

// The scoreboard's colours. The audience tells the sides apart by them, so each role has one value.

export interface SideColours {
  /** The card and, 95% opaque, the overlays. */
  card: string;
  /** The score box and the side's gradient. */
  scoreBox: string;
  /** Vote texts and the vote light. */
  vote: string;
  /** The video-review box. */
  review: string;
  /** The winner label of the vote board. */
  label: string;
}

export const SIDE_COLOURS: Record<Side, SideColours> = {
  aka: {
    card: "oklch(25.8% .092 26.042)",
    scoreBox: "oklch(39.6% .141 25.723)",
    vote: "oklch(50.5% .213 27.518)",
    review: "oklch(63.7% .237 25.331)",
    label: "oklch(50.5% .213 27.518)",
  },
  ao: {
    card: "oklch(28.2% .091 267.935)",
    scoreBox: "oklch(37.9% .146 265.522)",
    vote: "oklch(54.6% .245 262.881)",
    review: "oklch(62.3% .214 259.815)",
    label: "oklch(48.8% .243 264.376)",
  },
};

export const COLOURS = {
  background: PAGE_BACKGROUND,
  kataWinnerCard: "oklch(42.1% .095 57.708)",
  primary: PRIMARY_TEXT,
  timerWarning: "oklch(63.7% .237 25.331)",
  sensu: "oklch(72.3% .219 149.579)",
  reviewBar: "oklch(41.4% .112 45.904)",
  chipText: "oklch(27.9% .041 260.031)",
  knockout: "oklch(21% .034 264.665)",
} as const;

/** An oklch colour at an opacity, in the same notation. */
export const translucent = (colour: string, percent: number): string => `${colour.slice(0, -1)} / ${percent}%)`;
