// A stand-in for the online event service, for the browser tests: node:http on 127.0.0.1, a free
// port, fixed fixtures, a log of every request, and failures injected per route. No dependencies.
//
//   import { startFakeService } from "./fake-service.mjs";
//   const service = await startFakeService();
//   service.base                  // "http://127.0.0.1:<port>"
//   service.requests              // [{ method, path, query, rawQuery, headers, body }]
//   service.fail("POST /login", { status: 422, body: {...}, times: 1 })
//   service.hang("GET /me", { times: 1 })   // never answered (until close)
//   service.stallWrites()                  // every later write is taken and never answered (until close)
//   service.endStall()                     // writes are answered again, those held so far at once
//   const held = service.holdBack("PUT /kata-brackets/:side/total-score")  // the next one is taken late:
//   await held.arrived; held.release()     // logged and answered only once released
//   service.offerRelease(description)      // the update feed answers it instead of "no update"
//   service.addArtifact("a.bin", bytes, { announceLength, pauseAfter })  // GET /artifacts/a.bin
//   service.answer("GET /events/:event", (request) => ({ status, body, headers }))  // ahead of the fixtures
//
// Run alone (`node e2e/fake-service.mjs [port]`) it prints its address and serves until stopped.
import { createHash, generateKeyPairSync, randomBytes, sign } from "node:crypto";
import { createServer } from "node:http";
import { pathToFileURL } from "node:url";

export const USER = { id: 7, name: "Test Operator", email: "operator@example.test" };
export const PASSWORD = "correct horse";
export const TOKEN = "token-7f3a9c";
export const SESSION_COOKIE = "quor_session=s-41b2";

// A 1x1 transparent PNG.
const PNG = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==",
  "base64",
);

/** The athlete and the contingent of this number have no picture: the service answers 404. */
export const WITHOUT_PICTURE = 404;
const picture = (id) =>
  Number(id) === WITHOUT_PICTURE ? json(404, { message: "Not Found" }) : { status: 200, body: PNG, headers: { "Content-Type": "image/png" } };

const school = (alias) => ({ alias });
const athlete = (id, name, contingent) => ({ id, name, nickname: name.split(" ")[0], school: school("Dojo " + id), contingent: { name: contingent } });

// Typed as the program stores them: `botb` a boolean, `referchange_mode` a text, `category` "single"
// for individual classes and "group" for team classes (a team-kumite class is a "kumite" class of
// category "group").
const classBase = (id, name, type, category, tournament_system) => ({
  id,
  event_id: 1,
  name,
  category,
  sub_category: "open",
  botb: false,
  checksum: `c-${id}`,
  referchange_mode: "multiple",
  tournament_system,
  type,
});

export const CLASSES = [
  classBase(11, "Kumite Male -60kg", "kumite", "single", "single_elimination"),
  classBase(12, "Team Kumite Male", "kumite", "group", "single_elimination"),
  classBase(13, "Kata Female Individual", "kata", "single", "pool"),
];

export const EVENTS = [
  {
    id: 1,
    name: "Fixture Open 2026",
    tournament_system: "single_elimination",
    game_rule: "wkf",
    created_at: "2026-01-05T09:00:00.000000Z",
    updated_at: "",
    classes: CLASSES,
  },
];

const kumitePools = [
  {
    id: "k-pool-1",
    checksum: "kp1",
    event_class_id: 11,
    pool: 1,
    finalized: false,
    brackets: [
      { id: "k-n1", kumite_tournament_id: "k-pool-1", match_num: 3, status: null, c1: null, c2: null, score: null, parent_id: null, lft_uuid: "k-n2", rgt_uuid: "k-n3", athlete: null },
      { id: "k-n2", kumite_tournament_id: "k-pool-1", match_num: 1, status: null, c1: null, c2: null, score: null, parent_id: "k-n1", lft_uuid: "k-n4", rgt_uuid: "k-n5", athlete: null },
      { id: "k-n3", kumite_tournament_id: "k-pool-1", match_num: 2, status: null, c1: null, c2: null, score: null, parent_id: "k-n1", lft_uuid: "k-n6", rgt_uuid: "k-n7", athlete: null },
      { id: "k-n4", kumite_tournament_id: "k-pool-1", match_num: 0, status: null, c1: null, c2: null, score: 0, parent_id: "k-n2", lft_uuid: null, rgt_uuid: null, athlete: athlete(101, "Aka Fighter", "North") },
      { id: "k-n5", kumite_tournament_id: "k-pool-1", match_num: 0, status: null, c1: null, c2: null, score: 0, parent_id: "k-n2", lft_uuid: null, rgt_uuid: null, athlete: athlete(102, "Ao Fighter", "West") },
      { id: "k-n6", kumite_tournament_id: "k-pool-1", match_num: 0, status: null, c1: null, c2: null, score: 0, parent_id: "k-n3", lft_uuid: null, rgt_uuid: null, athlete: athlete(103, "Third Fighter", "East") },
      { id: "k-n7", kumite_tournament_id: "k-pool-1", match_num: 0, status: null, c1: null, c2: null, score: 0, parent_id: "k-n3", lft_uuid: null, rgt_uuid: null, athlete: athlete(104, "Fourth Fighter", "South") },
    ],
  },
];

const team = (id, name, contingent, members) => ({
  id,
  event_contingent_id: id * 10,
  name,
  contingent: { name: contingent },
  athletes: members.map((m, i) => ({ ...athlete(m, `Member ${m}`, contingent), pivot: { id: id * 100 + i, team_id: id } })),
});

const teamPools = [
  {
    id: "t-pool-1",
    checksum: "tp1",
    event_class_id: 12,
    pool: 1,
    finalized: false,
    team_brackets: [
      { id: "t-n1", team_id: null, kumite_tournament_id: "t-pool-1", match_num: 1, status: null, score: null, parent_id: null, lft_uuid: "t-n2", rgt_uuid: "t-n3", created_at: null, team: null, matches: [] },
      { id: "t-n2", team_id: 21, kumite_tournament_id: "t-pool-1", match_num: 0, status: null, score: 0, parent_id: "t-n1", lft_uuid: null, rgt_uuid: null, created_at: null, team: team(21, "A", "North", [201, 202, 203]), matches: [] },
      { id: "t-n3", team_id: 22, kumite_tournament_id: "t-pool-1", match_num: 0, status: null, score: 0, parent_id: "t-n1", lft_uuid: null, rgt_uuid: null, created_at: null, team: team(22, "B", "West", [204, 205, 206]), matches: [] },
    ],
  },
];

const kataPools = [
  {
    id: "g-pool-1",
    checksum: "gp1",
    event_class_id: 13,
    pool: 1,
    finalized: false,
    brackets: [
      { id: "g-n1", kata_tournament_id: "g-pool-1", match_num: 1, status: null, total_score: null, parent_id: null, lft_uuid: "g-n2", rgt_uuid: "g-n3", scores: [], participant_type: "athlete", participant_id: null, participant: null },
      { id: "g-n2", kata_tournament_id: "g-pool-1", match_num: 0, status: null, total_score: null, parent_id: "g-n1", lft_uuid: null, rgt_uuid: null, scores: [], participant_type: "athlete", participant_id: 301, participant: { ...athlete(301, "Kata One", "North"), event_contingent_id: 10, athletes: [] } },
      { id: "g-n3", kata_tournament_id: "g-pool-1", match_num: 0, status: null, total_score: null, parent_id: "g-n1", lft_uuid: null, rgt_uuid: null, scores: [], participant_type: "athlete", participant_id: 302, participant: { ...athlete(302, "Kata Two", "West"), event_contingent_id: 20, athletes: [] } },
    ],
  },
];

export const MEDALS = [
  { awardee_id: 301, event_class_id: 13, category: "single", type: 1, athlete: athlete(301, "Kata One", "North") },
  null,
  { awardee_id: 302, event_class_id: 13, category: "single", type: 2, athlete: athlete(302, "Kata Two", "West") },
];

const json = (status, body, headers = {}) => ({ status, body: JSON.stringify(body), headers: { "Content-Type": "application/json", ...headers } });
const unauthenticated = () => json(401, { message: "Unauthenticated." });
// Like a web service with a session: the bearer token or the session cookie of the last sign-in.
const signedIn = (request) =>
  request.headers.authorization === `Bearer ${TOKEN}` || (request.headers.cookie ?? "").split(/;\s*/).includes(SESSION_COOKIE);
const needsSignIn = (answer) => (request) => (signedIn(request) ? answer(request) : unauthenticated());
const byId = (list, id) => list.find((entry) => entry.id === Number(id));

// "METHOD /pattern" -> answer; ":name" matches one path segment.
const ROUTES = [
  [
    "POST /login",
    ({ body }) =>
      body?.username === USER.email && body?.password === PASSWORD
        ? json(200, { token: TOKEN, user: USER }, { "Set-Cookie": `${SESSION_COOKIE}; Path=/; HttpOnly` })
        : json(422, { message: "These credentials do not match our records.", errors: { username: ["These credentials do not match our records."] } }),
  ],
  ["GET /me", needsSignIn(() => json(200, USER))],
  ["GET /events", needsSignIn(() => json(200, EVENTS))],
  ["GET /events/:event", needsSignIn(({ params }) => (byId(EVENTS, params.event) ? json(200, byId(EVENTS, params.event)) : json(404, { message: "Not Found" })))],
  ["GET /event-classes/:class", needsSignIn(({ params }) => {
    const found = byId(CLASSES, params.class);
    return found ? json(200, { ...found, drawn_at: "2026-01-06T10:00:00.000000Z", drawn: true }) : json(404, { message: "Not Found" });
  })],
  ["GET /events/:event/matches-result", needsSignIn(({ query }) => json(200, { medals: MEDALS.filter((m) => m === null || String(m.event_class_id) === query.event_class_id) }))],
  ["GET /event-classes/:class/tournaments", needsSignIn(({ params }) => json(200, params.class === "12" ? teamPools : params.class === "11" ? kumitePools : []))],
  ["GET /event-classes/:class/groups", needsSignIn(({ params }) => json(200, params.class === "13" ? kataPools : []))],
  ["GET /events/:event/thumbnail", () => ({ status: 200, body: PNG, headers: { "Content-Type": "image/png" } })],
  ["GET /athletes/:athlete/picture", ({ params }) => picture(params.athlete)],
  ["GET /contingents/:contingent/logo", ({ params }) => picture(params.contingent)],
  // The update feed: no newer version.
  ["GET /app/release/:target/:version", () => ({ status: 204, body: "", headers: {} })],
];

function matchPattern(pattern, path) {
  const want = pattern.split("/");
  const have = path.split("/");
  if (want.length !== have.length) return null;
  const params = {};
  for (let i = 0; i < want.length; i += 1) {
    if (want[i].startsWith(":")) params[want[i].slice(1)] = decodeURIComponent(have[i]);
    else if (want[i] !== have[i]) return null;
  }
  return params;
}

function route(method, path) {
  for (const [key, answer] of ROUTES) {
    const [routeMethod, pattern] = key.split(" ");
    if (routeMethod !== method) continue;
    const params = matchPattern(pattern, path);
    if (params) return { key, answer, params };
  }
  // Every result push is accepted as it is; the tests read what was sent from the log.
  if (method !== "GET") return { key: `${method} ${path}`, answer: () => json(200, { ok: true }), params: {} };
  return null;
}

/**
 * A minisign key pair of the test's own: the public key as the program's build setting takes it
 * (base64 of the key file's text), and signature files over any bytes, pre-hashed with BLAKE2b-512
 * ("ED") or plain ("Ed"), as text.
 */
export function minisignKeyPair() {
  const { publicKey, privateKey } = generateKeyPairSync("ed25519");
  const keyId = randomBytes(8);
  const raw = Buffer.from(publicKey.export({ format: "jwk" }).x, "base64url");
  const keyFile = `untrusted comment: minisign public key\n${Buffer.concat([Buffer.from("Ed"), keyId, raw]).toString("base64")}\n`;
  return {
    publicKey: Buffer.from(keyFile).toString("base64"),
    sign(bytes, { prehashed = true } = {}) {
      const message = prehashed ? createHash("blake2b512").update(bytes).digest() : bytes;
      const signature = sign(null, message, privateKey);
      const comment = "timestamp:1765800000\tfile:quorvanel";
      const global = sign(null, Buffer.concat([signature, Buffer.from(comment)]), privateKey);
      const head = Buffer.concat([Buffer.from(prehashed ? "ED" : "Ed"), keyId, signature]).toString("base64");
      return `untrusted comment: signature from minisign secret key\n${head}\ntrusted comment: ${comment}\n${global.toString("base64")}\n`;
    },
  };
}

// The update feed's offered release and the downloadable artifacts of one service; requests they
// take are answered here before the fixed routes.
function releaseDesk() {
  let offered = null;
  const artifacts = new Map(); // name -> { bytes, announceLength, pauseAfter, resume, paused }
  return {
    offer(description) {
      offered = description;
    },
    add(name, bytes, { announceLength = true, pauseAfter = null } = {}) {
      let resume;
      const resumed = new Promise((resolve) => (resume = resolve));
      let paused;
      const reached = new Promise((resolve) => (paused = resolve));
      artifacts.set(name, { bytes, announceLength, pauseAfter, resumed, paused });
      return { resume, paused: reached };
    },
    answer(entry, response) {
      if (entry.method !== "GET") return false;
      if (offered && matchPattern("/app/release/:target/:version", entry.path)) {
        response.writeHead(200, { "Content-Type": "application/json" });
        response.end(JSON.stringify(offered));
        return true;
      }
      const name = matchPattern("/artifacts/:name", entry.path)?.name;
      const artifact = name && artifacts.get(name);
      if (!artifact) return false;
      const { bytes, announceLength, pauseAfter } = artifact;
      response.writeHead(200, {
        "Content-Type": "application/octet-stream",
        ...(announceLength ? { "Content-Length": String(bytes.length) } : {}),
      });
      if (pauseAfter === null) {
        response.end(bytes);
        return true;
      }
      // The first part now, the rest when the test says so.
      response.write(bytes.subarray(0, pauseAfter), () => artifact.paused());
      artifact.resumed.then(() => response.end(bytes.subarray(pauseAfter)));
      return true;
    },
  };
}

export async function startFakeService({ port = 0 } = {}) {
  const requests = [];
  const injected = []; // { key, times, status, body, hang }
  const hanging = new Set();
  const releases = releaseDesk();
  const answers = new Map(); // route key -> answer, ahead of the fixtures
  const heldBack = []; // { method, pattern, arrive, released }
  let stallingWrites = false;

  const server = createServer((request, response) => {
    const chunks = [];
    request.on("data", (chunk) => chunks.push(chunk));
    request.on("end", async () => {
      const url = new URL(request.url, "http://service.test");
      const text = Buffer.concat(chunks).toString("utf8");
      let body = text;
      try {
        body = text === "" ? null : JSON.parse(text);
      } catch {
        // kept as text
      }
      const entry = {
        method: request.method,
        path: url.pathname,
        query: Object.fromEntries(url.searchParams),
        rawQuery: url.search.replace(/^\?/, ""),
        headers: { ...request.headers },
        body,
      };
      // A request held back is taken only once released, as one slowed on its way would be.
      const held = heldBack.findIndex((h) => h.method === entry.method && (h.pattern === entry.path || matchPattern(h.pattern, entry.path)));
      if (held >= 0) {
        const [{ arrive, released }] = heldBack.splice(held, 1);
        arrive();
        await released;
      }
      requests.push(entry);
      if (releases.answer(entry, response)) return;
      if (stallingWrites && !["GET", "HEAD"].includes(entry.method)) {
        hanging.add(response);
        return;
      }

      const found = route(entry.method, entry.path);
      const key = found?.key ?? `${entry.method} ${entry.path}`;
      const injection = injected.find((i) => i.times > 0 && (i.key === key || i.key === `${entry.method} ${entry.path}`));
      let answer;
      if (injection) {
        injection.times -= 1;
        if (injection.hang) {
          hanging.add(response);
          return;
        }
        answer = json(injection.status, injection.body ?? { message: `injected ${injection.status}` });
      } else if (found && answers.has(found.key)) {
        answer = answers.get(found.key)({ ...entry, params: found.params });
      } else if (found) {
        answer = found.answer({ ...entry, params: found.params });
      } else {
        answer = json(404, { message: "Not Found" });
      }
      response.writeHead(answer.status, answer.headers);
      response.end(answer.body);
    });
  });

  await new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, "127.0.0.1", resolve);
  });
  const base = `http://127.0.0.1:${server.address().port}`;

  return {
    base,
    requests,
    /** The requests of one route key ("GET /me") or exact path. */
    requestsTo(method, path) {
      return requests.filter((r) => r.method === method && (r.path === path || matchPattern(path, r.path)));
    },
    clear() {
      requests.length = 0;
    },
    /** The next `times` requests of the route answer `status` with `body`. */
    fail(key, { status, body, times = 1 }) {
      injected.push({ key, status, body, times, hang: false });
    },
    /** The next `times` requests of the route get no answer. */
    hang(key, { times = 1 } = {}) {
      injected.push({ key, times, hang: true });
    },
    /** From now on every request but a read is taken and never answered, as a stalled service does. */
    stallWrites() {
      stallingWrites = true;
    },
    /** Writes are answered again; every request held without an answer so far is answered now. */
    endStall() {
      stallingWrites = false;
      for (const response of hanging) {
        response.writeHead(200, { "Content-Type": "application/json" });
        response.end(JSON.stringify({ ok: true }));
      }
      hanging.clear();
    },
    /**
     * The next request of the route key ("PUT /brackets/:side/score") or exact path is taken (logged
     * and answered) only once `release()` is called; `arrived` resolves when it has come in.
     */
    holdBack(key) {
      const [method, pattern] = key.split(" ");
      let arrive;
      let release;
      const arrived = new Promise((resolve) => (arrive = resolve));
      const released = new Promise((resolve) => (release = resolve));
      heldBack.push({ method, pattern, arrive, released });
      return { arrived, release };
    },
    /** From now on the update feed offers this release description (version, notes, date, platforms). */
    offerRelease(description) {
      releases.offer(description);
    },
    /**
     * Serves bytes at /artifacts/<name>, with or without their length; with pauseAfter, stops after
     * that many bytes until resume() is called (paused resolves once they are written).
     */
    addArtifact(name, bytes, options) {
      return releases.add(name, bytes, options);
    },
    url(path) {
      return `${base}${path}`;
    },
    /** From now on the route answers with `answer(request)` instead of its fixture. */
    answer(key, answer) {
      answers.set(key, answer);
    },
    async close() {
      for (const response of hanging) response.destroy();
      server.closeAllConnections?.();
      await new Promise((resolve) => server.close(resolve));
    },
  };
}

if (import.meta.url === pathToFileURL(process.argv[1] ?? "").href) {
  const service = await startFakeService({ port: Number(process.argv[2] ?? 0) });
  console.log(`fake service: ${service.base}`);
  console.log(`sign in as ${USER.email} with the password "${PASSWORD}"`);
}
