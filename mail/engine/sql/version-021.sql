--
-- One index over folder and UID serves the per-folder queries by position, and queries by folder
-- alone, in place of the two single-column ones.
--

DROP INDEX MessageLocationTableFolderIdIndex;
DROP INDEX MessageLocationTableOrderingIndex;

CREATE INDEX MessageLocationTableFolderIDOrderingIndex ON MessageLocationTable(folder_id, ordering);
