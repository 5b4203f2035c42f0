--
-- Content-ID and Content-Description of attachments. Every attachment of stored mail is stored again
-- in code after this script.
--

ALTER TABLE MessageAttachmentTable ADD COLUMN content_id TEXT DEFAULT NULL;
ALTER TABLE MessageAttachmentTable ADD COLUMN description TEXT DEFAULT NULL;
