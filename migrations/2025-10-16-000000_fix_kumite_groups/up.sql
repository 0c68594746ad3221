DROP TABLE IF EXISTS kumite_group_sides;

DROP TABLE IF EXISTS kumite_group_scores;

DROP TABLE IF EXISTS kumite_group_matches;

DROP TABLE IF EXISTS kumite_group_brackets;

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
  FOREIGN KEY (kumite_tournament_id) REFERENCES kumite_tournaments(id) ON DELETE CASCADE
);

CREATE TABLE kumite_group_matches (
  id VARCHAR PRIMARY KEY NOT NULL,
  kumite_group_bracket_id VARCHAR NOT NULL,
  match_num INTEGER NOT NULL,
  lft_side_id VARCHAR,
  rgt_side_id VARCHAR,
  created_at TIMESTAMP,
  updated_at TIMESTAMP,
  FOREIGN KEY (kumite_group_bracket_id) REFERENCES kumite_group_brackets(id) ON DELETE SET NULL,
  FOREIGN KEY (lft_side_id) REFERENCES kumite_group_sides(id) ON DELETE SET NULL,
  FOREIGN KEY (rgt_side_id) REFERENCES kumite_group_sides(id) ON DELETE SET NULL
);

CREATE TABLE kumite_group_sides (
  id VARCHAR PRIMARY KEY NOT NULL,
  athlete_team_id INTEGER NOT NULL,
  status VARCHAR,
  c1 VARCHAR,
  c2 VARCHAR,
  score INTEGER,
  created_at TIMESTAMP,
  updated_at TIMESTAMP
);

CREATE TABLE kumite_group_scores (
  id VARCHAR PRIMARY KEY NOT NULL,
  kumite_group_side_id VARCHAR NOT NULL,
  time INTEGER NOT NULL DEFAULT 0,
  score VARCHAR NOT NULL,
  created_at TIMESTAMP NOT NULL,
  FOREIGN KEY (kumite_group_side_id) REFERENCES kumite_group_sides(id) ON DELETE SET NULL
);
