import { useEffect, useState, type ReactNode } from "react";
import { PENALTY_LEVELS, type Side } from "../../../api";
import { COLOURS, SIDE_COLOURS, translucent } from "../colours";
import { visiblePenalties } from "../rules";
import { SensuMark } from "./SensuMark";
import { FitLines } from "../FitLines";

export type Place = "left" | "right";

export interface FighterSideProps {
  side: Side;
  place: Place;
  photo?: ReactNode;
  /** The video-review box: absent when the feature is off for this side. */
  review?: { active: boolean };
  /** Name, then the second and third lines (the third in italics). */
  lines: [string, string?, string?];
  score: number;
  blink: boolean;
  sensu?: boolean;
  /** Absent: no chips line (a whole team match). */
  penalty?: string | null;
  knockout?: boolean;
}

/** Counts down from 10 once a second while mounted; gone after 0. */
function KnockoutOverlay() {
  const [count, setCount] = useState(10);
  useEffect(() => {
    if (count < 0) return;
    const timer = setTimeout(() => setCount((c) => c - 1), 1000);
    return () => clearTimeout(timer);
  }, [count]);
  return (
    <div
      aria-label="Knockout"
      style={{
        position: "absolute",
        inset: 0,
        zIndex: 2,
        background: translucent(COLOURS.knockout, 90),
        borderRadius: "1.5rem",
        display: "flex",
        flexDirection: "column",
        alignItems: "center",
        justifyContent: "center",
        fontWeight: "bold",
      }}
    >
      <div style={{ fontSize: "8em" }}>KNOCKOUT</div>
      {count >= 0 && <div style={{ fontSize: "14em", lineHeight: 1 }}>{count}</div>}
    </div>
  );
}

function PenaltyChips({ side, penalty }: { side: Side; penalty: string | null }) {
  const shown = new Set<string>(visiblePenalties(penalty));
  return (
    <div
      data-testid={`penalties-${side}`}
      style={{ display: "flex", flexDirection: side === "ao" ? "row-reverse" : "row", gap: "1.5rem", height: "3rem", flex: "none", position: "relative" }}
    >
      {PENALTY_LEVELS.map((level) => (
        <div
          key={level}
          data-level={level}
          data-box="chip"
          aria-hidden={!shown.has(level)}
          style={{
            flex: 1,
            visibility: shown.has(level) ? "visible" : "hidden",
            background: COLOURS.primary,
            color: COLOURS.chipText,
            borderRadius: "0.5rem",
            display: "flex",
            alignItems: "center",
            justifyContent: "center",
            fontSize: "2.25em",
            fontWeight: "bold",
            textTransform: "uppercase",
          }}
        >
          {level}
        </div>
      ))}
    </div>
  );
}

function ReviewBox({ side, active }: { side: Side; active: boolean }) {
  return (
    <div
      data-testid={`vr-${side}`}
      data-box="review"
      style={{
        // A square 40% of its cell wide, or as high as the cell where that is less.
        width: "min(40cqw, 100cqh)",
        height: "min(40cqw, 100cqh)",
        borderRadius: "1rem 1rem 0 0",
        background: active ? COLOURS.primary : SIDE_COLOURS[side].review,
        display: "flex",
        flexDirection: "column",
        justifyContent: "flex-end",
        overflow: "hidden",
      }}
    >
      <div style={{ background: COLOURS.reviewBar, fontSize: "3em", fontWeight: "bold", textAlign: "center" }}>VR</div>
    </div>
  );
}

/** A side of a kumite board: the gradient, photo, review box, names, score box, chips and knockout. */
export function FighterSide({ side, place, photo, review, lines, score, blink, sensu = false, penalty, knockout = false }: FighterSideProps) {
  const colours = SIDE_COLOURS[side];
  const outer = place === "left";
  // The outer column holds the photo and the texts; the inner one, next to the centre, the review
  // box and the score box.
  const outerColumn = outer ? 1 : 2;
  const innerColumn = outer ? 2 : 1;
  const align = outer ? "flex-start" : "flex-end";
  const [name, second, third] = lines;
  return (
    <div data-testid={`side-${side}`} data-place={place} style={{ position: "relative", height: "100%", display: "flex", flexDirection: "column", gap: "1.5rem" }}>
      <div
        aria-hidden
        style={{
          position: "fixed",
          top: 0,
          bottom: 0,
          [place]: 0,
          width: "50vw",
          background: `linear-gradient(to ${outer ? "right" : "left"}, ${colours.scoreBox}, transparent)`,
          zIndex: -1,
          pointerEvents: "none",
        }}
      />
      <div
        style={{
          position: "relative",
          flex: 1,
          minHeight: 0,
          display: "grid",
          gridTemplateRows: "minmax(0, 1fr) minmax(0, 2fr)",
          // The columns keep their shares whatever they hold, and the boxes of the inner column are
          // sized from their cells, so both engines draw the same board.
          gridTemplateColumns: outer ? "minmax(0, 5fr) minmax(0, 3fr)" : "minmax(0, 3fr) minmax(0, 5fr)",
          gap: "1rem",
        }}
      >
        <div style={{ gridRow: 1, gridColumn: outerColumn, display: "flex", justifyContent: align, minHeight: 0 }}>{photo}</div>
        <div
          style={{
            gridRow: 1,
            gridColumn: innerColumn,
            display: "flex",
            justifyContent: outer ? "flex-end" : "flex-start",
            alignItems: "flex-end",
            minHeight: 0,
            containerType: "size",
          }}
        >
          {review && <ReviewBox side={side} active={review.active} />}
        </div>
        <FitLines
          style={{ gridRow: 2, gridColumn: outerColumn, textAlign: outer ? "left" : "right" }}
          lineHeight={1}
          lines={[
            { text: name, size: "4em", style: { fontWeight: "bold" }, testId: `name-${side}` },
            second !== undefined && { text: second, size: "2.5em", style: { marginTop: "0.4em" } },
            third !== undefined && { text: third, size: "2.5em", style: { fontStyle: "italic", marginTop: "0.4em" } },
          ]}
        />
        <div
          style={{ gridRow: 2, gridColumn: innerColumn, display: "flex", justifyContent: outer ? "flex-end" : "flex-start", minHeight: 0, containerType: "size" }}
        >
          <div
            data-box="score"
            style={{
              position: "relative",
              // The largest square of the cell.
              width: "min(100cqw, 100cqh)",
              height: "min(100cqw, 100cqh)",
              background: colours.scoreBox,
              borderRadius: "2rem",
              display: "flex",
              alignItems: "center",
              justifyContent: "center",
              overflow: "hidden",
            }}
          >
            <span data-testid={`score-${side}`} className={blink ? "blink" : undefined} style={{ fontSize: "12em", fontWeight: "bold", lineHeight: 1 }}>
              {score}
            </span>
            {sensu && <SensuMark />}
          </div>
        </div>
      </div>
      {penalty !== undefined && <PenaltyChips side={side} penalty={penalty} />}
      {knockout && <KnockoutOverlay />}
    </div>
  );
}
