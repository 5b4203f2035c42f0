--
-- The full-text index no longer stems what it stores; search terms are stemmed instead, through a
-- tokenizer table created in code after this script.
--

DROP TABLE MessageSearchTable;

CREATE VIRTUAL TABLE MessageSearchTable USING fts4(
    body,
    attachment,
    subject,
    from_field,
    receivers,
    cc,
    bcc,
    tokenize=simple,
    prefix="2,4,6,8,10"
);
