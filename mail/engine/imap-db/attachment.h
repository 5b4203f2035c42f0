#pragma once
// A stored attachment of a message: its row of the attachment table and the file holding its decoded
// content, at attachments/<message row>/<attachment row>/<file name or "none"> in the account folder.
#include <giomm/file.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "mail/engine/api/attachment.h"

namespace Mirel::ImapDB {

class Attachment : public Mirel::Attachment {
 public:
  // The longest file name the store writes, in bytes (NAME_MAX of the usual file systems).
  static constexpr size_t MAX_FILENAME_BYTES = 255;

  // `content_type` and `content_disposition` are required.
  static std::shared_ptr<Attachment> create(const Glib::RefPtr<Gio::File>& data_dir,
                                            const std::optional<std::string>& filename,
                                            std::shared_ptr<Mime::ContentType> content_type, int64_t filesize,
                                            int64_t message_id, int64_t attachment_id,
                                            std::shared_ptr<Mime::ContentDisposition> content_disposition,
                                            std::optional<std::string> content_id,
                                            std::optional<std::string> content_description);

  // The folder "attachments" of the account folder (the one holding "mirel.db").
  static Glib::RefPtr<Gio::File> get_attachments_dir(const Glib::RefPtr<Gio::File>& data_dir);
  // Where the attachment's file lies; creates nothing. A name that could leave its folder ("", ".",
  // "..", one holding "/" or NUL) or that is longer than a file name may be is made safe first.
  static Glib::RefPtr<Gio::File> generate_file(const Glib::RefPtr<Gio::File>& data_dir, int64_t message_id,
                                               int64_t attachment_id,
                                               const std::optional<std::string>& filename);
  // The name as a single path element: "none" for none, "", "." and ".."; "/" and NUL become "_"; cut
  // to MAX_FILENAME_BYTES on a UTF-8 character boundary, keeping a short extension.
  static std::string safe_file_name(const std::optional<std::string>& filename);
  // Whether `file` lies strictly inside the attachments folder of `data_dir`, checked on the names
  // alone (before anything is opened or deleted).
  static bool is_inside_attachments_dir(const Glib::RefPtr<Gio::File>& data_dir,
                                        const Glib::RefPtr<Gio::File>& file);

  Attachment(std::string id, Glib::RefPtr<Gio::File> file, bool has_supplied_filename,
             std::shared_ptr<Mime::ContentType> content_type, int64_t filesize,
             std::shared_ptr<Mime::ContentDisposition> content_disposition,
             std::optional<std::string> content_id, std::optional<std::string> content_description)
      : Mirel::Attachment(std::move(id), std::move(file), has_supplied_filename, std::move(content_type),
                          filesize, std::move(content_disposition), std::move(content_id),
                          std::move(content_description)) {}
};

}  // namespace Mirel::ImapDB
