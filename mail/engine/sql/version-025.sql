--
-- The full-text index folds case by Unicode, as the search terms are folded, where it folded ASCII
-- letters alone; accents stay as they were. What it holds is indexed again under the new tokenizer.
--

ALTER TABLE MessageSearchTable RENAME TO MessageSearchTableOld;

CREATE VIRTUAL TABLE MessageSearchTable USING fts4(
    body,
    attachment,
    subject,
    from_field,
    receivers,
    cc,
    bcc,
    tokenize=unicode61 "remove_diacritics=0",
    prefix="2,4,6,8,10"
);

INSERT INTO MessageSearchTable (docid, body, attachment, subject, from_field, receivers, cc, bcc)
    SELECT docid, body, attachment, subject, from_field, receivers, cc, bcc FROM MessageSearchTableOld;

DROP TABLE MessageSearchTableOld;
