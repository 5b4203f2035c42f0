--
-- The number of unread messages of each folder.
--

ALTER TABLE FolderTable ADD COLUMN unread_count INTEGER DEFAULT 0;
