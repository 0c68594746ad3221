-- The online service's writes the desk owes, kept until the service has taken them: one row per
-- address (a newer write of the same address replaces the older), sent in the order of their turns.
CREATE TABLE owed_pushes (
    address TEXT PRIMARY KEY NOT NULL,
    method TEXT NOT NULL,
    body TEXT,
    turn INTEGER NOT NULL
);
