// A running timer as one window counts it. The stores share a timer as the instant it ends (`end`,
// on the wall clock of the window that wrote it), but the wall clock steps: a time service sets it
// right, a time zone is corrected, the clocks change for the night. Counting `end − Date.now()` on
// every tick turned such a step into a match ended at once or lengthened by an hour. So a window
// reads the wall clock once, when it learns an end, and counts from then on the clock that never
// steps (`performance.now()`); the operator window writes `end` again on the new wall clock when it
// sees the two disagree, so that a window opened afterwards, and the saved match time, agree.

export interface Clocks {
  /** The wall clock, milliseconds since the epoch (`Date.now()`). */
  wall(): number;
  /** A clock that never steps, milliseconds from any origin (`performance.now()`). */
  mono(): number;
}

export const SYSTEM_CLOCKS: Clocks = { wall: () => Date.now(), mono: () => performance.now() };

/**
 * How far the wall clock may move against the monotonic one before it is taken to have stepped.
 * The two are read back to back and both follow a time service's gradual corrections, so without a
 * step they agree to the millisecond; a time service steps rather than slews from about a tenth of
 * a second on. Below this an `end` written again would differ from the stored one by less than the
 * tenth the displays show, so a smaller step is not worth a write to every window.
 */
export const STEP_MS = 100;

/**
 * An end further ahead than the timer's own length and this margin was not written on the clock
 * that reads it: the desk stopped with the timer running and came back on a clock set back. Counting
 * it would show a run of an hour. The margin leaves room for what a run may hold beyond the length
 * chosen now: a match's saved time from a longer preset, and time added before a start.
 */
export const PLAUSIBLE_MARGIN_MS = 5 * 60_000;

/** Whether an end `leftMs` away can belong to a run of a timer `lengthMs` long. */
export function plausibleLeft(leftMs: number, lengthMs: number): boolean {
  return leftMs <= Math.max(0, lengthMs) + PLAUSIBLE_MARGIN_MS;
}

export class RunClock {
  private end: number | null = null;
  private endMono = 0;
  private skew = 0;
  private believed = false;
  private runs = 0;
  private heardRunning = false;

  constructor(private readonly clocks: Clocks = SYSTEM_CLOCKS) {}

  /**
   * The store's end as it is now (milliseconds on this window's wall clock, null while the timer
   * stands) and the timer's length. A new value is anchored on the monotonic clock; the same value
   * again keeps its anchor, as the wall clock may have stepped since.
   */
  learn(end: number | null, lengthMs: number): void {
    if (end !== null && Number.isNaN(end)) end = null;
    if (end === this.end) return;
    if (end === null) {
      this.end = null;
      return;
    }
    const skew = this.clocks.wall() - this.clocks.mono();
    const endMono = end - skew;
    // The same end written again after a step (here or in another window) continues the run: its
    // signals are not played twice. Anything else, a start after a pause too, is a new run.
    const restamped = this.end !== null && Math.abs(endMono - this.endMono) <= STEP_MS;
    if (!restamped) {
      this.runs += 1;
      const left = endMono - this.clocks.mono();
      this.believed = plausibleLeft(left, lengthMs);
      // A run that was over before this window learned of it ended while nobody counted it here.
      this.heardRunning = this.believed && left > 0;
    }
    this.end = end;
    this.endMono = endMono;
    this.skew = skew;
  }

  /** Whether a run is being counted: an end is set and can be believed. */
  get running(): boolean {
    return this.end !== null && this.believed;
  }

  /**
   * Whole milliseconds left, rounded down and never below 0; null while no run is counted. Whole, as
   * the wall clock gave them: the time left is stored and saved as an integer.
   */
  left(): number | null {
    return this.running ? Math.max(0, Math.floor(this.endMono - this.clocks.mono())) : null;
  }

  /** The run being counted: a new start is a new run, an end written again after a step is not. */
  get run(): number {
    return this.runs;
  }

  /** Whether this window saw the run with time left; one learned already over plays no time-over. */
  get heard(): boolean {
    return this.heardRunning;
  }

  /**
   * When the wall clock has stepped since the end was learned: the same end on the wall clock as it
   * is now, which the window should store. Null when nothing stepped or no run is counted.
   */
  restamp(): number | null {
    if (!this.running) return null;
    const skew = this.clocks.wall() - this.clocks.mono();
    if (Math.abs(skew - this.skew) <= STEP_MS) return null;
    this.skew = skew;
    this.end = Math.round(this.endMono + skew);
    return this.end;
  }
}
