ALTER TABLE event_classes ADD downloaded_at TIMESTAMP DEFAULT NULL;
