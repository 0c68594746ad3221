// A kata class with one match for the jury scenarios and the jury benchmark, the jury feed read
// as a device reads it, a device's score post, and the end of a jury scenario.

import assert from "node:assert/strict";
import { followEventStream } from "./harness.mjs";

export const VENUE = "http://127.0.0.1:8080";
const CREATED = "2025-03-01T09:00:00";

function kataPool(classId) {
  return {
    id: "kp", event_class_id: classId, pool: 0, finalized: false, checksum: "ck",
    brackets: [1, 2, 3, 4, 5, 6, 7].map((i) => ({
      id: `kp-${i}`, parent_id: i > 1 ? `kp-${Math.floor(i / 2)}` : null,
      lft_uuid: i < 4 ? `kp-${2 * i}` : null, rgt_uuid: i < 4 ? `kp-${2 * i + 1}` : null,
      match_num: i < 4 ? (i === 1 ? 3 : i - 1) : null,
      kata_tournament_id: "kp", kata: null, status: null, total_score: null, type_: "athlete",
      athlete_id: i >= 4 ? 200 + i : null, athlete_name: i >= 4 ? `Performer ${i}` : null, athlete_nickname: null,
      athlete_school: i >= 4 ? `Dojo ${i}` : null, athlete_contingent: i >= 4 ? "South" : null, contingent_team_id: null,
      scoring_mode: "number", scores: [], team: null,
    })),
  };
}

/** Match 1 of pool "kp" (node kp-2): AKA is node kp-4, AO kp-5. */
export async function seedKataMatch(program) {
  const invoke = (command, args) => program.bridge(`/__bridge/invoke/${command}`, args);
  const event_class = {
    id: 30, event_id: 1, name: "Kata Open", type_: "kata", category: "single", sub_category: "senior", botb: false, checksum: "c30",
    drawn_at: CREATED, referchange_mode: "multiple", downloaded_at: CREATED, tournament_system: "referchange",
  };
  await invoke("save_event", {
    event: { id: 1, name: "Open", tournament_system: "referchange", game_rule: "2023", created_at: CREATED, updated_at: null },
    eventClasses: [event_class],
  });
  await invoke("save_event_class_brackets", { data: { event_class, data: { type: "Kata", data: [kataPool(30)] }, teams: null, medals: [] }, overwrite: true });
}

// --- the jury feed as a device reads it ------------------------------------------------------------

/** What every jury's devices hear: a stream carries one jury's messages, so seven are followed, their messages in one list as they arrive. */
export async function followJuryFeed() {
  const arrived = [];
  const feeds = await Promise.all([1, 2, 3, 4, 5, 6, 7].map((jury) => followEventStream(`${VENUE}/jury/sse?jury=${jury}`, arrived)));
  const parsed = () => arrived.map((text) => JSON.parse(text));
  return {
    get messages() {
      return parsed();
    },
    /** The messages of a type from position `from` on, by jury (each jury's in the order sent: the streams of two juries may cross). */
    since: (from, type) =>
      parsed()
        .slice(from)
        .filter((m) => m.type === type)
        .sort((a, b) => a.jury - b.jury),
    stop: () => feeds.forEach((feed) => feed.stop()),
  };
}

/** Every jury's key, as the network panel's codes carry them: keys[n] admits jury n alone. */
export async function juryKeys(program) {
  const keys = {};
  for (let jury = 1; jury <= 7; jury += 1) keys[jury] = await program.bridge("/__bridge/invoke/get_jury_key", { jury });
  return keys;
}

/** A device's score; `key` is one key, or every jury's keys (the post then carries its own jury's). */
export const post = (jury, score, key) => {
  const given = typeof key === "object" ? key[jury] : key;
  return fetch(`${VENUE}/jury`, {
    method: "PUT",
    headers: { "Content-Type": "application/json", ...(given === undefined ? {} : { "X-Jury-Key": given }) },
    body: JSON.stringify({ jury, score }),
  });
};

/** The end of a jury scenario: the feed, the phones' pages, the windows, the program (which must stop cleanly) and the stage; whatever was started. */
export async function endJuryScenario({ feed, phones = [], windows, program, stage }) {
  feed?.stop();
  for (const phone of phones) await phone.close();
  await windows?.close();
  if (program) assert.equal(await program.stop(), 0, "the program stops cleanly");
  await stage?.close();
}
