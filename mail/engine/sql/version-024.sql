--
-- Attachment files waiting to be deleted, and the one row of garbage-collection times.
--

CREATE TABLE DeleteAttachmentFileTable (
    id INTEGER PRIMARY KEY,
    filename TEXT NOT NULL
);

CREATE TABLE GarbageCollectionTable (
    id INTEGER PRIMARY KEY,
    last_reap_time_t INTEGER DEFAULT NULL,
    last_vacuum_time_t INTEGER DEFAULT NULL,
    reaped_messages_since_last_vacuum INTEGER DEFAULT 0
);

INSERT INTO GarbageCollectionTable (id) VALUES (0);
