// Generated draws for the benchmarks: an event of single-elimination kumite classes of any number of
// athletes (a power of two), nodes "<pool>-<i>" in heap order (node i's children are 2i and 2i+1,
// the athletes are the leaves), stored through the program's own commands.

import { spawnSync } from "node:child_process";
import { readFileSync } from "node:fs";

const CREATED = "2025-03-01T09:00:00";

export const EVENT = { id: 1, name: "Bench Open", tournament_system: "referchange", game_rule: "2023", created_at: CREATED, updated_at: null };

export function eventClass(id, athletes) {
  return {
    id, event_id: EVENT.id, name: `Kumite ${athletes} #${id}`, type_: "kumite", category: "single", sub_category: "senior", botb: false,
    checksum: `c${id}`, drawn_at: CREATED, referchange_mode: "multiple", downloaded_at: CREATED, tournament_system: "referchange",
  };
}

/** One pool of `athletes` leaves: its matches are nodes 1 .. athletes - 1, the final is node 1. */
export function kumitePool(classId, athletes, pool = 0) {
  const id = `c${classId}p${pool}`;
  const nodes = [];
  for (let i = 1; i < 2 * athletes; i += 1) {
    const match = i < athletes;
    const athlete = match ? null : classId * 1000 + i;
    nodes.push({
      id: `${id}-${i}`, parent_id: i > 1 ? `${id}-${Math.floor(i / 2)}` : null,
      lft_uuid: match ? `${id}-${2 * i}` : null, rgt_uuid: match ? `${id}-${2 * i + 1}` : null,
      match_num: match ? athletes - i : null,
      kumite_tournament_id: id, status: null, c1: null, c2: null, score: match ? null : 0,
      athlete_id: athlete, athlete_name: match ? null : `Athlete ${athlete}`, athlete_nickname: null,
      athlete_school: match ? null : `Dojo ${i % 37}`, athlete_contingent: match ? null : `Contingent ${i % 11}`, vr_status: false,
    });
  }
  return { id, event_class_id: classId, pool, finalized: false, checksum: `ck${id}`, brackets: nodes };
}

/** Stores the event and one class per entry of `sizes` (class ids 100, 101, ...); gives the classes. */
export async function seedClasses(invoke, sizes) {
  const classes = sizes.map((athletes, k) => ({ ...eventClass(100 + k, athletes), athletes }));
  await invoke("save_event", { event: EVENT, eventClasses: classes.map(({ athletes: _a, ...c }) => c) });
  for (const { athletes, ...cls } of classes) {
    const data = { event_class: cls, data: { type: "Kumite", data: [kumitePool(cls.id, athletes)] }, teams: null, medals: [] };
    await invoke("save_event_class_brackets", { data, overwrite: true });
  }
  return classes;
}

export const SIZES = [8, 32, 128, 256];

/** Resident and anonymous memory of a process, in MB, from its smaps rollup. */
export function memoryOf(pid) {
  if (pid === null) return { rss: NaN, anonymous: NaN };
  const text = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
  const kb = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, "m").exec(text)?.[1] ?? NaN);
  return { rss: kb("Rss") / 1024, anonymous: kb("Anonymous") / 1024 };
}

/** The program the harness started: the one child of this process that is the launcher. */
export function programPid() {
  const run = spawnSync("ps", ["-o", "pid=,comm=", "--ppid", String(process.pid)], { encoding: "utf8" });
  const line = run.stdout.split("\n").find((l) => l.includes("quorvanel"));
  return line === undefined ? null : Number(line.trim().split(/\s+/)[0]);
}

/** Opens each class as the class screen does: the class with its pools, then its pool's tree. */
export async function openClasses(program, classes) {
  const call = async (command, args) => {
    const response = await fetch(`${program.origin}/__bridge/invoke/${command}`, {
      method: "POST",
      headers: { "Content-Type": "application/json", "X-Bridge-Token": program.token, "Accept-Encoding": "gzip, deflate, br, zstd" },
      body: JSON.stringify(args),
    });
    const text = await response.text();
    if (!response.ok) throw new Error(`${command}: ${response.status} ${text}`);
    return text.length;
  };
  let bytes = 0;
  for (const cls of classes) {
    bytes += await call("get_event_class", { eventClassId: cls.id });
    bytes += await call("get_kumite_tournament", { kumiteTournamentId: `c${cls.id}p0` });
  }
  return bytes;
}

