import { deleteKataScore, otherSide, putKataScore, putKataTotalScore, type KataScoreRecord, type Side } from "../../../api";
import { invoke } from "../../../platform";
import { kataMatch, panelConfig, type KataJuryScore, type KataScoringMode } from "../../../stores";
import { DEFAULT_DEVICE_SCORE, seatsOf } from "./juryPanels";
import { sideTotal } from "./scoring";

// The operator's and the devices' score changes as chains: the native command first, then the
// store, then the online service (never awaited) and the devices. A failing command ends its chain
// where it stands; what was already done stays.
//
// Scores for different juries can be stored at the same time (two phones, or a phone while the
// operator edits), so every handler writes its own slot into the side as the store holds it when
// its command has answered, and takes the total from that same state.

const store = () => kataMatch.use.getState();
const juryCount = () => panelConfig.use.getState().juryCount;

const EMPTY_SLOT: KataJuryScore = { id: null, value: null, locked: false };

/**
 * Whether the side still shows the match a chain started on. Every step after an await asks this
 * before it writes or tells a device: a match loaded meanwhile must never receive the old match's
 * scores, nor lose its own total to the old one's.
 */
const stillLoaded = (side: Side, bracketId: string) => store()[side].bracketId === bracketId;

/**
 * Writes slots into the side's current scores; answers the side's total from the same state. A
 * side that shows another match by now (one loaded meanwhile) is left alone.
 */
function writeSlots(side: Side, bracketId: string, slots: ReadonlyMap<number, KataJuryScore>, count: number): number | null {
  let total: number | null = null;
  if (!stillLoaded(side, bracketId)) return null;
  store().setValue(side, (current) => {
    const scores = current.scores.map((slot, index) => slots.get(index + 1) ?? slot);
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
    const total = writeSlots(side, bracketId, new Map([[jury, { id: record.id, value: tenths, locked: record.locked ?? true }]]), count);
    stored();
    if (total !== null) await storeTotal(side, bracketId, total);
    if (stillLoaded(side, bracketId) && store().active === side) await tellDevice(jury, tenths, true);
  } catch (error) {
    fail("storing a score")(error);
  }
}

/**
 * Whether a side's table takes a device's score: the active side's does, unless the score names the
 * side of the panel it was given for and that is another (the operator activated this side while the
 * score was on its way).
 */
export function takesDeviceScore(side: Side, active: Side, given: Side | undefined): boolean {
  return active === side && (given === undefined || given === side);
}

/** A score posted by a jury's device, taken by the active side. Jury 1 with 0 zeroes the side. */
export async function deviceScore(side: Side, jury: number, score: number): Promise<void> {
  const count = juryCount();
  // A seat beyond the panel takes no part in the total; storing its score would let it reach the
  // database and the service all the same.
  if (!Number.isInteger(jury) || jury < 1 || jury > count) {
    console.info(`a score of jury ${jury} was ignored: the panel has ${count} juries`);
    return;
  }
  try {
    const { bracketId } = store()[side];
    if (jury === 1 && score === 0) {
      const slots = new Map<number, KataJuryScore>();
      for (const seat of seatsOf(count)) {
        // Another match loaded meanwhile ends the zeroing where it stands, like a failing command.
        if (!stillLoaded(side, bracketId)) return;
        const record = await storeScore(bracketId, seat, 0);
        if (!stillLoaded(side, bracketId)) return;
        await tellDevice(seat, 0, true);
        slots.set(seat, { id: record.id, value: 0, locked: true });
      }
      // Every seat of the panel now holds 0, so the side is complete with the total 0.
      const total = writeSlots(side, bracketId, slots, count);
      if (total !== null) await storeTotal(side, bracketId, total);
      return;
    }
    const record = await storeScore(bracketId, jury, score);
    const total = writeSlots(side, bracketId, new Map([[jury, { id: record.id, value: score, locked: true }]]), count);
    if (total !== null) await storeTotal(side, bracketId, total);
  } catch (error) {
    fail("storing a device's score")(error);
  }
}

/** Clears a jury's score at once, then in the database and online; the device starts over at 7.0. */
export async function deleteScore(side: Side, jury: number): Promise<void> {
  const { bracketId } = store()[side];
  // A side with an empty seat has no total.
  writeSlots(side, bracketId, new Map([[jury, EMPTY_SLOT]]), juryCount());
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
      scores: current.scores.map((slot) => (slot.id === scoreId ? { ...slot, locked } : slot)),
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
