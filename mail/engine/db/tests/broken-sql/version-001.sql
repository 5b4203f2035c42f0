-- Folders.
CREATE TABLE FolderTable (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL
);
