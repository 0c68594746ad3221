// When the window last took a change of the shown match that came from outside its own reads (a
// device's score the desk stored and announced). A read of the match under way at that moment may
// have been answered from before it: its answer, filled into the stores after the change, would put
// the seat back as it was. The frame reads again instead.

let changedAt = -Infinity;

/** The window has taken a change of a match that no read of its own brought. */
export function noteMatchChange(): void {
  changedAt = performance.now();
}

/** Whether such a change was taken at or after `at` (a reading of `performance.now()`). */
export function changedSince(at: number): boolean {
  return changedAt >= at;
}
