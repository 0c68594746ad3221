CREATE TABLE kumite_group_brackets (
  id VARCHAR PRIMARY KEY NOT NULL,
  team_id INTEGER,
  kumite_tournament_id VARCHAR NOT NULL,
  match_num INTEGER,
  status VARCHAR,
  score INTEGER,
  parent_id VARCHAR,
  lft_uuid VARCHAR,
  rgt_uuid VARCHAR,
  created_at TIMESTAMP NOT NULL,
  updated_at TIMESTAMP,
  vr_status TINYINT NOT NULL DEFAULT 1,
  FOREIGN KEY (team_id) REFERENCES contingent_teams(id) ON DELETE SET NULL,
  FOREIGN KEY (kumite_tournament_id) REFERENCES kumite_tournaments(id) ON DELETE SET NULL
);

CREATE TABLE kumite_group_matches (
  id VARCHAR PRIMARY KEY NOT NULL,
  kumite_group_bracket_id VARCHAR NOT NULL,
  lft_athlete_team_id INTEGER,
  rgt_athlete_team_id INTEGER,
  match_num INTEGER,
  winner_side VARCHAR,
  lft_status VARCHAR,
  rgt_status VARCHAR,
  lft_penalty VARCHAR,
  rgt_penalty VARCHAR,
  lft_score INTEGER,
  rgt_score INTEGER,
  created_at TIMESTAMP NOT NULL,
  updated_at TIMESTAMP,
  FOREIGN KEY (lft_athlete_team_id) REFERENCES athlete_team(id) ON DELETE SET NULL,
  FOREIGN KEY (rgt_athlete_team_id) REFERENCES athlete_team(id) ON DELETE SET NULL
);

CREATE TABLE kumite_group_scores (
  id INTEGER PRIMARY KEY NOT NULL,
  kumite_group_match_id VARCHAR NOT NULL,
  score VARCHAR NOT NULL,
  created_at TIMESTAMP NOT NULL
);
