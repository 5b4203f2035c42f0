--
-- Attachments carry their disposition; those stored so far were all plain attachments. Inline parts
-- of stored mail are added in code after this script.
--

ALTER TABLE MessageAttachmentTable ADD COLUMN disposition INTEGER;

UPDATE MessageAttachmentTable SET disposition=0;
