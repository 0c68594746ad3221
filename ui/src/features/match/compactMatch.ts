import { useMediaQuery } from "@mantine/hooks";

/**
 * A screen lower than a full-HD one (1366x768 and the like): the match controls close up so that
 * every button of both sides stays above the fold. A full-HD screen keeps the roomy layout.
 */
export const COMPACT_MATCH_QUERY = "(max-height: 960px)";
export const useCompactMatch = () => useMediaQuery(COMPACT_MATCH_QUERY, false, { getInitialValueInEffect: false });
