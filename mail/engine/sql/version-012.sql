--
-- INTERNALDATE as seconds since the epoch, for ordering by arrival; filled in code after this script.
--

ALTER TABLE MessageTable ADD COLUMN internaldate_time_t INTEGER;

CREATE INDEX MessageTableInternalDateTimeTIndex ON MessageTable(internaldate_time_t);
