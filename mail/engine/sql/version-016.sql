--
-- The full-text index is rebuilt from the stored mail.
--

DELETE FROM MessageSearchTable;
