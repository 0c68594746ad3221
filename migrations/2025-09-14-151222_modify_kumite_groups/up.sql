DROP TABLE IF EXISTS kumite_group_scores;

DROP TABLE IF EXISTS kumite_group_matches;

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

CREATE TABLE kumite_group_matches (
  id VARCHAR PRIMARY KEY NOT NULL,
  kumite_group_bracket_id VARCHAR NOT NULL,
  match_num INTEGER NOT NULL,
  lft_side_id VARCHAR NOT NULL,
  rgt_side_id VARCHAR NOT NULL,
  created_at TIMESTAMP,
  updated_at TIMESTAMP,
  FOREIGN KEY (kumite_group_bracket_id) REFERENCES kumite_group_brackets(id) ON DELETE SET NULL,
  FOREIGN KEY (lft_side_id) REFERENCES kumite_group_sides(id) ON DELETE SET NULL,
  FOREIGN KEY (rgt_side_id) REFERENCES kumite_group_sides(id) ON DELETE SET NULL
);

CREATE TABLE kumite_group_scores (
  id VARCHAR PRIMARY KEY NOT NULL,
  kumite_group_side_id VARCHAR NOT NULL,
  time INTEGER NOT NULL DEFAULT 0,
  score VARCHAR NOT NULL,
  created_at TIMESTAMP NOT NULL,
  FOREIGN KEY (kumite_group_side_id) REFERENCES kumite_group_sides(id) ON DELETE SET NULL
);
