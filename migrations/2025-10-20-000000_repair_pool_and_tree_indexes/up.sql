CREATE INDEX IF NOT EXISTS kumite_tournaments_event_class_id_pool ON kumite_tournaments (event_class_id, pool);
CREATE INDEX IF NOT EXISTS kata_tournaments_event_class_id_pool ON kata_tournaments (event_class_id, pool);
CREATE INDEX IF NOT EXISTS kumite_brackets_lft_uuid_parent_id ON kumite_brackets (lft_uuid, parent_id);
CREATE INDEX IF NOT EXISTS kumite_brackets_rgt_uuid_parent_id ON kumite_brackets (rgt_uuid, parent_id);
CREATE INDEX IF NOT EXISTS kata_brackets_lft_uuid_parent_id ON kata_brackets (lft_uuid, parent_id);
CREATE INDEX IF NOT EXISTS kata_brackets_rgt_uuid_parent_id ON kata_brackets (rgt_uuid, parent_id);
CREATE INDEX IF NOT EXISTS kumite_group_brackets_lft_uuid_parent_id ON kumite_group_brackets (lft_uuid, parent_id);
CREATE INDEX IF NOT EXISTS kumite_group_brackets_rgt_uuid_parent_id ON kumite_group_brackets (rgt_uuid, parent_id);
