--
-- Outgoing mail is marked once sent, until its copy is saved.
--

ALTER TABLE SmtpOutboxTable ADD COLUMN sent INTEGER DEFAULT 0;
