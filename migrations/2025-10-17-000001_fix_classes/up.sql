ALTER TABLE event_classes ADD COLUMN tournament_system VARCHAR NOT NULL DEFAULT '';

UPDATE event_classes SET tournament_system = COALESCE((SELECT tournament_system FROM events WHERE event_classes.event_id = events.id), 'referchange');
