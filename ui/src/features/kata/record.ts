// The kata match as the native side answers it: the match node with its two side nodes (their
// scores and teams), the matches that follow, and the class, pool and event around it.

export interface KataScoreRow {
  id: string;
  jury: number;
  /** Points, as the database keeps them (7.5, not 75). */
  tech?: number | null;
  locked: boolean;
}

export interface KataTeamMember {
  id: number;
  athlete_name: string;
  athlete_school?: string | null;
  performs?: boolean | null;
}

export interface KataTeam {
  name: string;
  contingent_name: string;
  contingent_id?: number;
  members: KataTeamMember[];
}

export interface KataSideNode {
  id: string;
  match_num?: number | null;
  kata?: string | null;
  status?: string | null;
  total_score?: number | null;
  athlete_id?: number | null;
  athlete_name?: string | null;
  athlete_contingent?: string | null;
  athlete_school?: string | null;
  scores?: KataScoreRow[];
  team?: KataTeam | null;
}

export interface KataUpcoming {
  id: string;
  aka: KataSideNode;
  ao: KataSideNode;
}

export interface KataBracketInformation {
  bracket: { id: string; match_num?: number | null; scoring_mode?: string | null; aka: KataSideNode; ao: KataSideNode };
  upcomings: KataUpcoming[];
  event?: { name?: string | null } | null;
  event_class: { id: number; name: string; category: string };
  tournament: { pool?: number | null };
  next_id?: string | null;
  prev_id?: string | null;
  cancelable: boolean;
}
