CREATE TABLE IF NOT EXISTS temp_kumite_score_histories (
  id VARCHAR PRIMARY KEY NOT NULL,
  kumite_bracket_id VARCHAR NOT NULL,
  score VARCHAR NOT NULL,
  time INTEGER NOT NULL,
  created_at TIMESTAMP NOT NULL
);

INSERT INTO temp_kumite_score_histories SELECT id, kumite_bracket_id, score, time, created_at FROM kumite_score_histories;

DROP TABLE kumite_score_histories;

ALTER TABLE temp_kumite_score_histories RENAME TO kumite_score_histories;
