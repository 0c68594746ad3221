// The service's answers, as far as the interface reads them.

export type UserRecord = Record<string, unknown>;

export interface LoginAnswer {
  token: string;
  user: UserRecord;
}

export interface NamedRef {
  name: string | null;
}
export interface AthleteRef {
  id?: number;
  name: string | null;
  nickname: string | null;
  school: { alias: string | null } | null;
  contingent: NamedRef | null;
}

export interface ServiceEventClass {
  id: number;
  event_id: number;
  name: string;
  category: string | null;
  sub_category: string | null;
  botb: unknown;
  checksum: string | null;
  referchange_mode: unknown;
  tournament_system: string | null;
  type: string;
  drawn_at?: string | null;
  drawn?: boolean;
}

export interface ServiceEvent {
  id: number;
  name: string;
  tournament_system: string | null;
  game_rule: string | null;
  created_at: string | null;
  updated_at: string | null;
  classes: ServiceEventClass[];
}

export interface ServiceMedal {
  awardee_id: number | string;
  event_class_id: number;
  category: string | null;
  type: 1 | 2 | 3;
  athlete: (AthleteRef & { school: { alias: string | null } | null }) | null;
}

export interface ServicePool {
  id: string;
  checksum: string | null;
  event_class_id: number;
  pool: number;
  finalized: boolean | number;
  brackets?: Record<string, unknown>[];
  team_brackets?: Record<string, unknown>[];
}

/** A medal as the service takes it. */
export interface MedalBody {
  awardee_id: number | string;
  event_class_id: number;
  category: string | null;
  type: number;
}

export interface KataGroupBody {
  id: string;
  event_class_id: number;
  pool: number;
  checksum: string | null;
  brackets: {
    id: string;
    participant_id: number | string | null;
    kata_tournament_id: string;
    match_num: number;
    parent_id: string | null;
    lft_uuid: string | null;
    rgt_uuid: string | null;
  }[];
}

export interface KataScoreRecord {
  id: string;
  jury: number;
  kata_bracket_id: string;
  tech: number | null;
  atlh: number | null;
  locked: boolean;
}

export type Penalty = "c1" | "c2" | "c3" | "hc" | "h";
export type ScoreKind = "ippon" | "wazaari" | "yuko";
