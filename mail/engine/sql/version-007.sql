--
-- The message count last seen by STATUS, apart from the one seen by SELECT and EXAMINE.
--

ALTER TABLE FolderTable ADD COLUMN last_seen_status_total;
