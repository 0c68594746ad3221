// The controls of one side of a kumite match or bout. They take plain values and callbacks and know
// no store, so the single match and the team bouts draw the same buttons. The rows of buttons are
// drawn again only when what they are handed changes: a point pressed redraws its own panel, not
// the side's marks, penalties and decisions as well.

export { MATCH_COLUMNS } from "./layout";
export * from "./PointPanel";
export * from "./MarkButtons";
export * from "./VrAllowanceButton";
export * from "./PenaltyLadder";
export * from "./DecisionButtons";
export * from "./DecidedView";
export * from "./SideCard";
export * from "./CancelResultButton";
