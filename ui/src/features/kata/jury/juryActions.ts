import { deleteKataScore, otherSide, putKataScore, putKataTotalScore, type KataScoreRecord, type Side } from "../../../api";
import { invoke } from "../../../platform";
import { kataMatch, panelConfig, type KataJuryScore, type KataScoringMode } from "../../../stores";
import { DEFAULT_DEVICE_SCORE } from "./juryPanels";
import { sideTotal } from "./scoring";

// The operator's and the devices' score changes as chains: the native command first, then the
// store, then the online service (never awaited) and the devices. A failing command ends its chain
// where it stands; what was already done stays.
//
// Scores for different juries can be stored at the same time (two phones, or a phone while the
// operator edits), so every handler writes its own seat into the side as the store holds it when
// its command has answered, and takes the total from that same state.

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
 * Stores a side's total (or clears it, for null): the online push first, then the command. When the
 * command fails, the service is told again the total the database kept.
 */
function storeTotal(side: Side, bracketId: string, total: number | null): Promise<void> {
  const write = totalWrites[side].then(async () => {
    // Read when this write's turn comes, after the earlier writes have kept theirs.
    const current = store()[side];
    const previous = current.bracketId === bracketId ? (current.total_score ?? null) : null;
    putKataTotalScore(bracketId, total);
    try {
      if (total === null) await invoke("delete_total_score", { bracketId });
      else await invoke("update_total_score", { bracketId, totalScore: total });
      // The side keeps the total the database holds beside the one it shows.
      if (store()[side].bracketId === bracketId) store().setValue(side, () => ({ total_score: total }));
    } catch (error) {
      putKataTotalScore(bracketId, previous);
      throw error;
    }
  });
  totalWrites[side] = write.catch(() => undefined);
  return write;
}

async function storeScore(bracketId: string, jury: number, tenths: number): Promise<KataScoreRecord> {
  const record = await invoke<KataScoreRecord>("update_score", { bracketId, jury, score: tenths / 10 });
  putKataScore(bracketId, record);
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
}

/**
 * A device's score, stored already by the desk for the side its panel named (the desk decides and
 * answers the device; the window never stores a device's score itself). Each row is pushed online;
 * while the side still shows that match its seats take the rows and its total is stored.
 */
export async function storedDeviceScore(stored: StoredDeviceScore): Promise<void> {
  const { side, bracketId, records, score } = stored;
  for (const record of records) putKataScore(bracketId, record);
  const seats = new Map<number, KataJuryScore>(records.map((record) => [record.jury, { id: record.id, value: score, locked: record.locked ?? true }]));
  try {
    const total = writeSeats(side, bracketId, seats, juryCount());
    if (total !== null) await storeTotal(side, bracketId, total);
  } catch (error) {
    fail("storing a device's score's total")(error);
  }
}

/** Clears a jury's score at once, then in the database and online; the device starts over at 7.0. */
export async function deleteScore(side: Side, jury: number): Promise<void> {
  const { bracketId } = store()[side];
  // A side with an empty seat has no total.
  writeSeats(side, bracketId, new Map([[jury, EMPTY_SEAT]]), juryCount());
  try {
    const record = await invoke<KataScoreRecord>("delete_score", { bracketId, jury });
    deleteKataScore(record.id);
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
  invoke("set_kata_scoring_method", { bracketId: matchNodeId, mode }).catch(fail("storing the scoring method"));
}
