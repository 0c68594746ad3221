// The service's writes, started and never awaited, one lane for each record they change.
//
// Two writes in flight at once can reach the service in either order (each is its own request on the
// shell's workers), and the service keeps whichever it took last: a side's total pushed twice in a
// few milliseconds could end at the older total. So a record's writes go out one after the other,
// each once the one before it has been answered or has failed; writes of different records still
// run side by side. A write that waits behind another and is then followed by a PUT of the same
// address carries a value nobody needs any more: the newer one takes its place.

/** One write: its request, the address a PUT replaces and the name it is logged under. */
export interface Write {
  method: string;
  path: string;
  name: string;
  start: () => Promise<unknown>;
}

interface Lane {
  waiting: Write[];
}

const lanes = new Map<string, Lane>();

function run(record: string, lane: Lane, write: Write): void {
  // A start that throws at once fails like one that rejects, and the lane still moves on.
  Promise.resolve()
    .then(write.start)
    .catch((error: unknown) => console.error(`${write.name} failed`, error))
    .finally(() => {
      const next = lane.waiting.shift();
      if (next === undefined) lanes.delete(record);
      else run(record, lane, next);
    });
}

/** Sends `write` once the earlier writes of `record` have ended; at once when there are none. */
export function sendWrite(record: string, write: Write): void {
  const lane = lanes.get(record);
  if (lane === undefined) {
    const started: Lane = { waiting: [] };
    lanes.set(record, started);
    run(record, started, write);
    return;
  }
  const last = lane.waiting.at(-1);
  if (last !== undefined && last.method === "PUT" && write.method === "PUT" && last.path === write.path) {
    lane.waiting[lane.waiting.length - 1] = write;
  } else {
    lane.waiting.push(write);
  }
}
