CREATE TABLE events (
  id BIGINT NOT NULL PRIMARY KEY,
  name VARCHAR NOT NULL,
  tournament_system VARCHAR NOT NULL,
  game_rule VARCHAR NOT NULL DEFAULT '2023',
  created_at TIMESTAMP NOT NULL,
  updated_at TIMESTAMP
);

CREATE TABLE event_classes (
  id BIGINT NOT NULL PRIMARY KEY,
  event_id BIGINT NOT NULL,
  name VARCHAR NOT NULL,
  type VARCHAR NOT NULL,
  category VARCHAR NOT NULL,
  sub_category VARCHAR NOT NULL,
  botb TINYINT NOT NULL DEFAULT 0,
  checksum VARCHAR NOT NULL,
  drawn_at TIMESTAMP,
  referchange_mode VARCHAR NOT NULL DEFAULT 'multiple',
  FOREIGN KEY(event_id) REFERENCES events(id) ON DELETE CASCADE
);

CREATE TABLE kumite_tournaments (
  id VARCHAR PRIMARY KEY NOT NULL,
  event_class_id BIGINT NOT NULL,
  pool INTEGER NOT NULL,
  finalized TINYINT NOT NULL DEFAULT 0,
  checksum VARCHAR NOT NULL,
  FOREIGN KEY (event_class_id) REFERENCES event_classes(id) ON DELETE CASCADE
);

CREATE TABLE kumite_brackets (
  id VARCHAR PRIMARY KEY NOT NULL,
  kumite_tournament_id VARCHAR NOT NULL,
  match_num INTEGER,
  status VARCHAR,
  c1 VARCHAR,
  c2 VARCHAR,
  score INTEGER,
  parent_id VARCHAR,
  lft_uuid VARCHAR,
  rgt_uuid VARCHAR,
  athlete_id BIGINT,
  athlete_name VARCHAR,
  athlete_nickname VARCHAR,
  athlete_school VARCHAR,
  athlete_contingent VARCHAR,
  FOREIGN KEY(kumite_tournament_id) REFERENCES kumite_tournaments(id) ON DELETE CASCADE
);

CREATE TABLE kata_groups (
  id INTEGER PRIMARY KEY NOT NULL,
  event_class_id BIGINT NOT NULL,
  match_num INTEGER,
  finalized INTEGER DEFAULT 0,
  parent_id INTEGER,
  _lft INTEGER NOT NULL,
  _rgt INTEGER NOT NULL,
  checksum VARCHAR NOT NULL,
  FOREIGN KEY (event_class_id) REFERENCES event_classes(id) ON DELETE CASCADE
);

CREATE TABLE kata_group_athletes (
  id INTEGER PRIMARY KEY NOT NULL,
  kata_group_id INTEGER NOT NULL,
  kata VARCHAR,
  position VARCHAR,
  total_score REAL,
  rank INTEGER,
  athlete_id BIGINT,
  athlete_name VARCHAR,
  athlete_nickname VARCHAR,
  athlete_school VARCHAR,
  athlete_contingent VARCHAR,
  FOREIGN KEY (kata_group_id) REFERENCES kata_groups(id) ON DELETE CASCADE
);

CREATE TABLE kata_athlete_scores (
  id VARCHAR PRIMARY KEY NOT NULL,
  jury INTEGER NOT NULL,
  kata_group_athlete_id INTEGER NOT NULL,
  tech REAL,
  atlh REAL,
  FOREIGN KEY (kata_group_athlete_id) REFERENCES kata_group_athletes(id) ON DELETE CASCADE
);

CREATE TRIGGER IF NOT EXISTS trigger_kata_athlete_scores_updated
  AFTER UPDATE
  ON kata_athlete_scores
BEGIN
  UPDATE `kata_groups` SET checksum = substr(abs(random()), 0, 25)
    WHERE `kata_groups`.`id` IN (
      SELECT `kata_group_athletes`.`kata_group_id` FROM `kata_group_athletes`
        GROUP BY `kata_group_athletes`.`kata_group_id`
        HAVING (
          SELECT COUNT(`kata_athlete_scores`.`id`) FROM `kata_athlete_scores`
            WHERE `kata_athlete_scores`.`kata_group_athlete_id` = NEW.id
        ) > 0
    );
END;

CREATE TRIGGER IF NOT EXISTS trigger_kata_athlete_scores_inserted
  AFTER INSERT
  ON kata_athlete_scores
BEGIN
  UPDATE `kata_groups` SET checksum = substr(abs(random()), 0, 25)
    WHERE `kata_groups`.`id` IN (
      SELECT `kata_group_athletes`.`kata_group_id` FROM `kata_group_athletes`
        GROUP BY `kata_group_athletes`.`kata_group_id`
        HAVING (
          SELECT COUNT(`kata_athlete_scores`.`id`) FROM `kata_athlete_scores`
            WHERE `kata_athlete_scores`.`kata_group_athlete_id` = NEW.id
        ) > 0
    );
END;

CREATE TRIGGER IF NOT EXISTS trigger_kata_group_athletes_updated
  AFTER UPDATE
  ON kata_group_athletes
BEGIN
  UPDATE `kata_groups` SET checksum = substr(abs(random()), 0, 25)
    WHERE `kata_groups`.`id` IN (
      SELECT `kata_group_athletes`.`kata_group_id` FROM `kata_group_athletes`
        WHERE `kata_group_athletes`.`id` = NEW.id
    );
END;

CREATE TABLE contingent_teams (
  id INTEGER PRIMARY KEY NOT NULL,
  contingent_id INTEGER NOT NULL,
  name VARCHAR NOT NULL,
  contingent_name VARCHAR NOT NULL,
  event_class_id BIGINT NOT NULL,
  FOREIGN KEY (event_class_id) REFERENCES event_classes(id) ON DELETE CASCADE
);

CREATE TABLE athlete_team (
  id INTEGER PRIMARY KEY NOT NULL,
  athlete_id BIGINT NOT NULL,
  athlete_name VARCHAR NOT NULL,
  athlete_nickname VARCHAR NOT NULL,
  athlete_school VARCHAR NOT NULL,
  performs BOOLEAN NOT NULL,
  team_id INTEGER NOT NULL,
  FOREIGN KEY (team_id) REFERENCES contingent_teams(id) ON DELETE CASCADE
);

CREATE TABLE kata_group_teams (
  id INTEGER PRIMARY KEY NOT NULL,
  kata_group_id INTEGER NOT NULL,
  kata VARCHAR,
  position VARCHAR,
  total_score REAL,
  rank INTEGER,
  contingent_team_id INTEGER,
  FOREIGN KEY (kata_group_id) REFERENCES kata_groups(id) ON DELETE CASCADE
  FOREIGN KEY (contingent_team_id) REFERENCES contingent_teams(id) ON DELETE CASCADE
);

CREATE TABLE kata_team_scores (
  id VARCHAR PRIMARY KEY NOT NULL,
  jury INTEGER NOT NULL,
  kata_group_team_id INTEGER NOT NULL,
  tech REAL,
  atlh REAL,
  FOREIGN KEY (kata_group_team_id) REFERENCES kata_group_teams(id) ON DELETE CASCADE
);

CREATE TABLE kumite_score_histories (
  id INTEGER PRIMARY KEY NOT NULL,
  kumite_bracket_id VARCHAR NOT NULL,
  score VARCHAR NOT NULL,
  created_at TIMESTAMP NOT NULL,
  FOREIGN KEY (kumite_bracket_id) REFERENCES kumite_brackets(id) ON DELETE CASCADE
);

CREATE TABLE kata_tournaments (
  id VARCHAR PRIMARY KEY NOT NULL,
  event_class_id BIGINT NOT NULL,
  pool INTEGER NOT NULL,
  finalized TINYINT NOT NULL DEFAULT 0,
  checksum VARCHAR NOT NULL,
  FOREIGN KEY (event_class_id) REFERENCES event_classes(id) ON DELETE CASCADE
);

CREATE TABLE kata_brackets (
  id VARCHAR PRIMARY KEY NOT NULL,
  kata_tournament_id VARCHAR NOT NULL,
  kata VARCHAR,
  match_num INTEGER,
  status VARCHAR,
  total_score REAL,
  parent_id VARCHAR,
  lft_uuid VARCHAR,
  rgt_uuid VARCHAR,
  type_ VARCHAR NOT NULL,
  athlete_id BIGINT,
  athlete_name VARCHAR,
  athlete_nickname VARCHAR,
  athlete_school VARCHAR,
  athlete_contingent VARCHAR,
  contingent_team_id INTEGER,
  FOREIGN KEY(kata_tournament_id) REFERENCES kata_tournaments(id) ON DELETE CASCADE,
  FOREIGN KEY (contingent_team_id) REFERENCES contingent_teams(id) ON DELETE CASCADE
);

CREATE TABLE kata_bracket_scores (
  id VARCHAR PRIMARY KEY NOT NULL,
  jury INTEGER NOT NULL,
  kata_bracket_id VARCHAR NOT NULL,
  tech REAL,
  atlh REAL,
  FOREIGN KEY (kata_bracket_id) REFERENCES kata_brackets(id) ON DELETE CASCADE
  UNIQUE (kata_bracket_id, jury)
);
