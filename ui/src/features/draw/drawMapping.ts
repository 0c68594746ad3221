import { v4 as uuidv4 } from "uuid";
import { localDateTime, nested, pick } from "./serviceForms";

// How the service's answers become the argument of save_event_class_brackets. Every member is
// written in the order the native record reader lists it; a member the rules read without a null
// fallback must be there, or the download fails before anything is stored.

type Source = Record<string, unknown>;

export interface LocalClass {
  id: number;
  event_id: number;
  type_: string;
  category: string | null;
  downloaded_at?: string | null;
}

export type DrawKind = "Kumite" | "KumiteGroup" | "Kata";

export function drawKind(cls: Pick<LocalClass, "type_" | "category">): DrawKind {
  if (cls.type_ !== "kumite") return "Kata";
  return cls.category === "single" ? "Kumite" : "KumiteGroup";
}

function required<T = unknown>(source: unknown, key: string, what: string): T {
  const value = source !== null && typeof source === "object" ? (source as Source)[key] : undefined;
  if (value === undefined || value === null) throw new Error(`the service's ${what} has no ${key}`);
  return value as T;
}

const list = (source: unknown, key: string, what: string): Source[] => {
  const value = required(source, key, what);
  if (!Array.isArray(value)) throw new Error(`the service's ${what} has no list ${key}`);
  return value as Source[];
};

const POOL_KEYS = ["id", "checksum", "event_class_id", "pool", "finalized"];

function eventClassOf(serviceClass: Source): Source {
  const picked = pick(serviceClass, [
    "id", "event_id", "name", "category", "sub_category", "botb", "checksum", "referchange_mode", "drawn_at", "type", "drawn", "tournament_system",
  ]);
  if ("drawn_at" in picked) picked.drawn_at = localDateTime(picked.drawn_at);
  return { ...picked, type_: serviceClass.type };
}

const isEmptyEntry = (entry: unknown): boolean =>
  entry === null || typeof entry !== "object" || Object.keys(entry as object).length === 0;

function medalOf(medal: Source, newId: () => string): Source {
  return {
    id: newId(),
    ...pick(medal, ["awardee_id", "event_class_id", "category"]),
    type_: medal.type,
    athlete_name: nested(medal, "athlete", "name"),
    athlete_nickname: nested(medal, "athlete", "nickname"),
    athlete_school: nested(medal, "athlete", "school", "alias"),
    athlete_contingent: nested(medal, "athlete", "contingent", "name"),
  };
}

function kumiteNode(node: Source): Source {
  return {
    ...pick(node, ["id", "kumite_tournament_id", "match_num", "status", "c1", "c2", "score", "parent_id", "lft_uuid", "rgt_uuid"]),
    athlete_id: nested(node, "athlete", "id"),
    athlete_name: nested(node, "athlete", "name"),
    athlete_nickname: nested(node, "athlete", "nickname"),
    athlete_school: nested(node, "athlete", "school", "alias"),
    athlete_contingent: nested(node, "athlete", "contingent", "name"),
    vr_status: true,
  };
}

// Bout sides arrive without their fighters; the operator picks them at the match.
const PLACEHOLDER_FIGHTER = {
  id: 0,
  athlete_id: 0,
  athlete_name: "",
  athlete_nickname: "",
  athlete_school: "",
  performs: false,
  team_id: 0,
};

function boutSide(side: Source): Source {
  return {
    ...pick(side, ["id", "athlete_team_id", "status", "c1", "c2", "score"]),
    athlete_team: { ...PLACEHOLDER_FIGHTER },
    scores: [],
  };
}

function bout(match: Source): Source {
  return {
    ...pick(match, ["id", "kumite_group_bracket_id", "match_num", "lft_side_id", "rgt_side_id", "score"]),
    created_at: localDateTime(match.created_at),
    lft_side: boutSide(required(match, "lft_side", "bout")),
    rgt_side: boutSide(required(match, "rgt_side", "bout")),
  };
}

function teamNode(node: Source): Source {
  return {
    ...pick(node, ["id", "team_id", "kumite_tournament_id", "match_num", "status", "score", "parent_id", "lft_uuid", "rgt_uuid"]),
    vr_status: true,
    team: null,
    created_at: localDateTime(node.created_at),
    matches: list(node, "matches", "team node").map(bout),
  };
}

function kataNode(node: Source): Source {
  const picked = pick(node, ["id", "kata_tournament_id", "match_num", "status", "total_score", "parent_id", "lft_uuid", "rgt_uuid"]);
  // Scores that come with a draw were given on the service: they arrive locked.
  if (Array.isArray(node.scores)) picked.scores = (node.scores as Source[]).map((score) => ({ ...score, locked: true }));
  if (node.participant_type === "athlete") {
    return {
      ...picked,
      athlete_id: nested(node, "participant", "id"),
      athlete_name: nested(node, "participant", "name"),
      athlete_nickname: nested(node, "participant", "nickname"),
      athlete_school: nested(node, "participant", "school", "alias"),
      athlete_contingent: nested(node, "participant", "contingent", "name"),
      type_: "athlete",
    };
  }
  return { ...picked, contingent_team_id: node.participant_id ?? null, type_: "team" };
}

function teamMembers(team: Source, performs: (count: number) => boolean): Source[] {
  const athletes = list(team, "athletes", "team");
  return athletes.map((athlete) => {
    const pivot = required<Source>(athlete, "pivot", "team member");
    return {
      id: pivot.id,
      athlete_id: athlete.id,
      athlete_name: athlete.name,
      athlete_nickname: athlete.nickname,
      athlete_school: required<Source>(athlete, "school", "team member").alias,
      performs: performs(athletes.length),
      team_id: pivot.team_id,
    };
  });
}

/** One team per id, from the first node that names it, ordered by id. */
function distinctTeams(
  nodes: Source[],
  idOf: (node: Source) => unknown,
  teamOf: (node: Source) => unknown,
  classId: number,
  performs: (count: number) => boolean,
): Source[] {
  const first = new Map<number, Source>();
  for (const node of nodes) {
    const id = idOf(node);
    const team = teamOf(node);
    if (id === null || id === undefined || team === null || team === undefined || first.has(Number(id))) continue;
    first.set(Number(id), team as Source);
  }
  return [...first.entries()]
    .sort(([a], [b]) => a - b)
    .map(([, team]) => ({
      id: team.id,
      contingent_id: team.event_contingent_id,
      name: team.name,
      contingent_name: nested(team, "contingent", "name"),
      event_class_id: classId,
      members: teamMembers(team, performs),
    }));
}

export interface DrawAnswers {
  /** The service's class object. */
  serviceClass: Source;
  /** The `medals` list of the matches result. */
  medals: unknown[];
  /** The pool list: tournaments for kumite classes, groups for the rest. */
  pools: Source[];
}

export interface SaveEventClassBracketsArgs {
  overwrite: boolean;
  data: { event_class: Source; data: { type: DrawKind; data: Source[] }; teams: Source[] | null; medals: Source[] };
}

export function saveEventClassBracketsArgs(
  local: LocalClass,
  answers: DrawAnswers,
  overwrite: boolean,
  newId: () => string = uuidv4,
): SaveEventClassBracketsArgs {
  const kind = drawKind(local);
  const poolsWith = (key: string, node: (entry: Source) => Source) =>
    answers.pools.map((pool) => ({ ...pick(pool, POOL_KEYS), brackets: list(pool, key, "pool").map(node) }));

  let data: Source[];
  let teams: Source[] | null = null;
  if (kind === "Kumite") {
    data = poolsWith("brackets", kumiteNode);
  } else if (kind === "KumiteGroup") {
    data = poolsWith("team_brackets", teamNode);
    const nodes = answers.pools.flatMap((pool) => list(pool, "team_brackets", "pool"));
    teams = distinctTeams(nodes, (node) => node.team_id, (node) => node.team, local.id, () => false);
  } else {
    data = poolsWith("brackets", kataNode);
    if (local.category === "group") {
      // An athlete's node names a person, not a team: only team nodes make the class's teams.
      const nodes = answers.pools.flatMap((pool) => list(pool, "brackets", "pool")).filter((node) => node.participant_type !== "athlete");
      const found = distinctTeams(nodes, (node) => node.participant_id, (node) => node.participant, local.id, (count) => count === 3);
      teams = found.length > 0 ? found : null;
    }
  }

  return {
    overwrite,
    data: {
      event_class: eventClassOf(answers.serviceClass),
      data: { type: kind, data },
      teams,
      medals: answers.medals.filter((entry) => !isEmptyEntry(entry)).map((entry) => medalOf(entry as Source, newId)),
    },
  };
}

/** The upload body: the class with its pools, then every member of the full data in its order. */
export function uploadBody(classWithPools: unknown, fullData: Source): Source {
  const body: Source = { event_class_data: classWithPools };
  for (const [key, value] of Object.entries(fullData)) body[key] = value;
  if (fullData.type === "Kata" && Array.isArray(fullData.brackets)) {
    body.brackets = (fullData.brackets as Source[]).map((node) => ({
      ...node,
      participant_id: node.athlete_id ?? node.contingent_team_id ?? null,
      participant_type: node.type_,
    }));
  }
  return body;
}
