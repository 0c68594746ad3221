import { v4, v7 } from "uuid";

/** The id of a row the application makes (a pool, a node, a score, a bout): time-ordered. */
export const newId = (): string => v7();

/** The id of a medal record. */
export const newMedalId = (): string => v4();
