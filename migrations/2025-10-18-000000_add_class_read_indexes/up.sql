CREATE INDEX IF NOT EXISTS kata_tournaments_event_class_id ON kata_tournaments (event_class_id);
CREATE INDEX IF NOT EXISTS kata_brackets_kata_tournament_id ON kata_brackets (kata_tournament_id);
CREATE INDEX IF NOT EXISTS kumite_tournaments_event_class_id ON kumite_tournaments (event_class_id);
CREATE INDEX IF NOT EXISTS kumite_brackets_kumite_tournament_id ON kumite_brackets (kumite_tournament_id);
CREATE INDEX IF NOT EXISTS kumite_score_histories_kumite_bracket_id ON kumite_score_histories (kumite_bracket_id);
CREATE INDEX IF NOT EXISTS medal_awardees_event_class_id ON medal_awardees (event_class_id);
