--
-- Flags of contacts.
--

ALTER TABLE ContactTable ADD COLUMN flags TEXT;
