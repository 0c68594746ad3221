ALTER TABLE kata_brackets ADD COLUMN scoring_mode VARCHAR NULL;
