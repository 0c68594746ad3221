// The kumite controls, for the single match and the bouts of a team match.
export * from "./rules";
export * from "./controls";
export { ScoreHistoryDialog, type ScoreHistoryDialogProps } from "./ScoreHistoryDialog";
export { usePointStamp, clockReading } from "./usePointStamp";
