CREATE TABLE medal_awardees (
  id VARCHAR PRIMARY KEY NOT NULL,
  awardee_id INTEGER NOT NULL,
  event_class_id BIG BIGINT NOT NULL,
  category VARCHAR NOT NULL,
  type INT NOT NULL,
  athlete_name VARCHAR,
  athlete_nickname VARCHAR,
  athlete_school VARCHAR,
  athlete_contingent VARCHAR
);
