--
-- Threading looks messages up by In-Reply-To.
--

CREATE INDEX MessageTableInReplyToIndex ON MessageTable(in_reply_to);
