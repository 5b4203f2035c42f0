--
-- The mailbox's mod-sequence (RFC 7162) up to which the flags stored for a folder follow the server's:
-- an open of a later run asks the server only for the flags changed since, not for every message's.
--

ALTER TABLE FolderTable ADD COLUMN highest_modseq INTEGER;
