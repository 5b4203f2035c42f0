-- Messages, with CRLF line endings.
CREATE TABLE MessageTable (
  id INTEGER PRIMARY KEY,
  folder_id INTEGER REFERENCES FolderTable(id),
  subject TEXT
);
CREATE INDEX MessageTableFolderIndex ON MessageTable(folder_id);
