--
-- The IMAP properties move into the folder and message rows; rows without properties keep NULL.
--

ALTER TABLE FolderTable ADD COLUMN last_seen_total INTEGER;
ALTER TABLE FolderTable ADD COLUMN uid_validity INTEGER;
ALTER TABLE FolderTable ADD COLUMN uid_next INTEGER;
ALTER TABLE FolderTable ADD COLUMN attributes TEXT;

UPDATE FolderTable
    SET last_seen_total = p.last_seen_total,
        uid_validity = p.uid_validity,
        uid_next = p.uid_next,
        attributes = p.attributes
    FROM ImapFolderPropertiesTable AS p
    WHERE p.folder_id = FolderTable.id;

DROP TABLE ImapFolderPropertiesTable;

ALTER TABLE MessageTable ADD COLUMN flags TEXT;
ALTER TABLE MessageTable ADD COLUMN internaldate TEXT;
ALTER TABLE MessageTable ADD COLUMN rfc822_size INTEGER;

CREATE INDEX MessageTableInternalDateIndex ON MessageTable(internaldate);
CREATE INDEX MessageTableRfc822SizeIndex ON MessageTable(rfc822_size);

UPDATE MessageTable
    SET flags = p.flags,
        internaldate = p.internaldate,
        rfc822_size = p.rfc822_size
    FROM ImapMessagePropertiesTable AS p
    WHERE p.message_id = MessageTable.id;

DROP TABLE ImapMessagePropertiesTable;
