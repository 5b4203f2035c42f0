/*
 * Turns the row ids and supplied name of an attachment into a location on disk and builds the
 * attachment object around it. Creation asks the path builder for the file, which chains the
 * attachments folder, the message id, the attachment id and a sanitised name. A separate test
 * tells whether a given file lies under that same folder. The functions share no state and work on
 * names and file handles alone, so the bytes have to be written elsewhere.
 */
#include "mail/engine/imap-db/attachment.h"

#include "common/log.h"
#include "common/printf.h"

namespace Mirel::ImapDB {

std::shared_ptr<Attachment> Attachment::create(const Glib::RefPtr<Gio::File>& data_dir,
                                               const std::optional<std::string>& filename,
                                               std::shared_ptr<Mime::ContentType> content_type,
                                               int64_t filesize, int64_t message_id, int64_t attachment_id,
                                               std::shared_ptr<Mime::ContentDisposition> content_disposition,
                                               std::optional<std::string> content_id,
                                               std::optional<std::string> content_description) {
  if (!content_type || !content_disposition) HLOG_FATAL("attachment without content type or disposition");
  // The flag reflects the name as given, before sanitising: a missing or empty name yields false,
  // and the path then ends in "none".
  return std::make_shared<Attachment>(Halcyra::format("imap-db:%lld", static_cast<long long>(attachment_id)),
                                      generate_file(data_dir, message_id, attachment_id, filename),
                                      filename && !filename->empty(), std::move(content_type), filesize,
                                      std::move(content_disposition), std::move(content_id),
                                      std::move(content_description));
}

Glib::RefPtr<Gio::File> Attachment::get_attachments_dir(const Glib::RefPtr<Gio::File>& data_dir) {
  return data_dir->get_child("attachments");
}

std::string Attachment::safe_file_name(const std::optional<std::string>& filename) {
  if (!filename || filename->empty() || *filename == "." || *filename == "..") return "none";
  std::string name = *filename;
  for (auto& c : name)
    if (c == '/' || c == '\0') c = '_';
  if (name.size() <= MAX_FILENAME_BYTES) return name;
  // Keep an extension of a few bytes so the file still opens with the right program.
  std::string ext;
  auto dot = name.rfind('.');
  // The limit of 16 bytes counts the dot, and dot > 0 keeps a name that starts with its only dot
  // from being taken whole as an extension.
  if (dot != std::string::npos && dot > 0 && name.size() - dot <= 16) ext = name.substr(dot);
  // A 300-byte name ending in ".pdf" leaves 251 bytes for the stem, 255 in all; if byte 251
  // continues a character, the cut moves back to where that character starts.
  size_t keep = MAX_FILENAME_BYTES - ext.size();
  // Back up to the start of a UTF-8 character.
  while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  return name.substr(0, keep) + ext;
}

Glib::RefPtr<Gio::File> Attachment::generate_file(const Glib::RefPtr<Gio::File>& data_dir, int64_t message_id,
                                                  int64_t attachment_id,
                                                  const std::optional<std::string>& filename) {
  // The attachment id is a folder of its own, so two attachments of one message with the same name
  // do not collide.
  return get_attachments_dir(data_dir)
      ->get_child(Halcyra::format("%lld", static_cast<long long>(message_id)))
      ->get_child(Halcyra::format("%lld", static_cast<long long>(attachment_id)))
      ->get_child(safe_file_name(filename));
}

bool Attachment::is_inside_attachments_dir(const Glib::RefPtr<Gio::File>& data_dir,
                                           const Glib::RefPtr<Gio::File>& file) {
  if (!file) return false;
  // GFile paths are canonical ("." and ".." resolved), so a prefix test on them is exact.
  auto dir = get_attachments_dir(data_dir);
  return file->has_prefix(dir);
}

}  // namespace Mirel::ImapDB
