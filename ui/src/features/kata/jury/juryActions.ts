import { otherSide, type KataScoreRecord, type Side } from "../../../api";
import { invoke } from "../../../platform";
import { noteMatchChange } from "../../match/matchChanges";
import { kataMatch, panelConfig, type KataJuryScore, type KataScoringMode } from "../../../stores";
import { DEFAULT_DEVICE_SCORE } from "./juryPanels";
import { announceOwedPushes } from "./owedPushes";
import { sideTotal } from "./scoring";

// The operator's and the devices' score changes as chains: the native command first, then the
// store, then the online service (the desk owes it the write and the main window sends it,
// owedPushes.ts) and the
// devices. A failing command ends its chain
// where it stands; what was already done stays.
//
// Scores for different juries can be stored at the same time (two phones, or a phone while the
// operator edits), so every handler writes its own seat into the side as the store holds it when
// its command has answered, and takes the total from that same state. The desk stores each side's
// total with its marks by the same rule (and a total the window gives for such a side is replaced
// by the desk's), so the window's total is what it shows, never the only one kept.

const store = () => kataMatch.use.getState();
const juryCount = () => panelConfig.use.getState().juryCount;

const EMPTY_SEAT: KataJuryScore = { id: null, value: null, locked: false };

/**
 * Whether the side still shows the match a chain started on. Every step after an await asks this
 * before it writes or tells a device: a match loaded meanwhile must never receive the old match's
 * scores, nor lose its own total to the old one's.
 */
const stillLoaded = (side: Side, bracketId: string) => store()[side].bracketId === bracketId;

/**
 * Writes seats into the side's current scores; answers the side's total from the same state. A
 * side that shows another match by now (one loaded meanwhile) is left alone.
 */
function writeSeats(side: Side, bracketId: string, seats: ReadonlyMap<number, KataJuryScore>, count: number): number | null {
  let total: number | null = null;
  if (!stillLoaded(side, bracketId)) return null;
  store().setValue(side, (current) => {
    const scores = current.scores.map((seat, index) => seats.get(index + 1) ?? seat);
    total = sideTotal(scores, count);
    return { scores, totalScore: total };
  });
  return total;
}

// Each side's stored total, one write at a time in the order the totals were computed: two
// handlers racing over the bridge must not leave the older total in the database.
const totalWrites: Record<Side, Promise<void>> = { aka: Promise.resolve(), ao: Promise.resolve() };

/**
 * Stores a side's total (or clears it, for null); the desk owes the service what it stored. A side
 * whose total follows its marks keeps the desk's, whatever the window worked out.
 */
function storeTotal(side: Side, bracketId: string, total: number | null): Promise<void> {
  const write = totalWrites[side].then(async () => {
    if (total === null) await invoke("delete_total_score", { bracketId, juries: juryCount() });
    else await invoke("update_total_score", { bracketId, totalScore: total, juries: juryCount() });
    announceOwedPushes();
    // The side keeps the total the database holds beside the one it shows.
    if (store()[side].bracketId === bracketId) store().setValue(side, () => ({ total_score: total }));
  });
  totalWrites[side] = write.catch(() => undefined);
  return write;
}

async function storeScore(bracketId: string, jury: number, tenths: number): Promise<KataScoreRecord> {
  const record = await invoke<KataScoreRecord>("update_score", { bracketId, jury, score: tenths / 10, juries: juryCount() });
  announceOwedPushes();
  return record;
}

const tellDevice = (jury: number, score: number, locked: boolean) => invoke("update_jury_panel_score", { jury, score, locked });

function fail(chain: string) {
  return (error: unknown) => console.error(`${chain} failed`, error);
}

/** The operator's score for a jury, from the edit dialog; `stored` runs once the store shows it. */
export async function confirmScore(side: Side, jury: number, tenths: number, stored: () => void): Promise<void> {
  try {
    const { bracketId } = store()[side];
    const record = await storeScore(bracketId, jury, tenths);
    const count = juryCount();
    const total = writeSeats(side, bracketId, new Map([[jury, { id: record.id, value: tenths, locked: record.locked ?? true }]]), count);
    stored();
    // The command has told the jury's devices, where they show this side.
    if (total !== null) await storeTotal(side, bracketId, total);
  } catch (error) {
    fail("storing a score")(error);
  }
}

/** A device's score as the desk stored it: the side and node of the panel it was given for, and every row written. */
export interface StoredDeviceScore {
  jury: number;
  /** Tenths of a point, for every row written (jury 1 giving 0 zeroes every jury). */
  score: number;
  side: Side;
  bracketId: string;
  records: KataScoreRecord[];
  /** The side's total as the desk stored it with the rows (null while a seat is empty). */
  total: number | null;
}

/**
 * A device's score, stored already by the desk for the side its panel named, with the side's total
 * (the desk decides and answers the device; the window never stores a device's score itself). The
 * desk owes the service the rows and the total, which the main window sends; while the side still shows that
 * match its seats take the rows and it shows the desk's total.
 */
export function storedDeviceScore(stored: StoredDeviceScore): void {
  const { side, bracketId, records, score, total } = stored;
  // The main window hears the same event and sends what the desk owes the service for it.
  const seats = new Map<number, KataJuryScore>(records.map((record) => [record.jury, { id: record.id, value: score, locked: record.locked ?? true }]));
  if (!stillLoaded(side, bracketId)) return;
  // A read of the match under way may answer from before this score.
  noteMatchChange();
  store().setValue(side, (current) => ({
    scores: current.scores.map((seat, index) => seats.get(index + 1) ?? seat),
    totalScore: total,
    total_score: total,
  }));
}

/** Clears a jury's score at once, then in the database and online; the device starts over at 7.0. */
export async function deleteScore(side: Side, jury: number): Promise<void> {
  const { bracketId } = store()[side];
  // A side with an empty seat has no total.
  writeSeats(side, bracketId, new Map([[jury, EMPTY_SEAT]]), juryCount());
  try {
    await invoke<KataScoreRecord>("delete_score", { bracketId, jury, juries: juryCount() });
    announceOwedPushes();
    // The deleted score leaves its own match without a total, whichever match is loaded by now.
    await storeTotal(side, bracketId, null);
    if (stillLoaded(side, bracketId) && store().active === side) await tellDevice(jury, DEFAULT_DEVICE_SCORE, false);
  } catch (error) {
    fail("deleting a score")(error);
  }
}

/** Locks or unlocks a stored score; the command tells the device. */
export async function toggleLock(side: Side, scoreId: string, locked: boolean): Promise<void> {
  try {
    await invoke("toggle_jury_lock", { scoreId, locked });
    store().setValue(side, (current) => ({
      scores: current.scores.map((seat) => (seat.id === scoreId ? { ...seat, locked } : seat)),
    }));
  } catch (error) {
    fail("locking a score")(error);
  }
}

/** The flags of one side: the other side has the rest; both totals are stored. */
export async function chooseFlags(side: Side, count: number): Promise<void> {
  const other = otherSide(side);
  const { flags } = store();
  // Each side's match as it was when the flags were chosen.
  const totals: [Side, string, number][] = [
    [side, store()[side].bracketId, count],
    [other, store()[other].bracketId, flags - count],
  ];
  for (const [s, , total] of totals) store().setValue(s, () => ({ totalScore: total }));
  try {
    for (const [s, bracketId, total] of totals) if (stillLoaded(s, bracketId)) await storeTotal(s, bracketId, total);
  } catch (error) {
    fail("storing the flags")(error);
  }
}

export function chooseScoringMode(matchNodeId: string, mode: KataScoringMode): void {
  store().setScoringMode(mode);
  invoke("set_kata_scoring_method", { bracketId: matchNodeId, mode, juries: juryCount() })
    .then(announceOwedPushes)
    .catch(fail("storing the scoring method"));
}
