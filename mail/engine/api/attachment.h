/*
 * Carries the description of one attachment as plain values: the constructor moves them in, and
 * the getters hand out references or small copies afterwards. There are no setters here, so a
 * concrete class has to have all the values ready when it constructs this base. The returned
 * references point into the object, so a caller that may outlive it must take a copy.
 */
#pragma once
// One attachment of a stored message: the file holding its decoded content and its MIME
// description. The local store makes the concrete ones.
#include <giomm/file.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "mail/engine/common/base-object.h"
#include "mail/engine/mime/mime-content-disposition.h"
#include "mail/engine/mime/mime-content-type.h"

namespace Mirel {

// The protected constructor means this class is built as the base of a derived one, not directly.
class Attachment : public BaseObject {
 public:
  virtual ~Attachment() = default;

  const std::string& get_id() const { return id_; }
  bool get_has_supplied_filename() const { return has_supplied_filename_; }
  // A Gio::File names a location; holding one neither opens nor reads the file.
  const Glib::RefPtr<Gio::File>& get_file() const { return file_; }
  const std::shared_ptr<Mime::ContentType>& get_content_type() const { return content_type_; }
  int64_t get_filesize() const { return filesize_; }
  const std::shared_ptr<Mime::ContentDisposition>& get_content_disposition() const {
    return content_disposition_;
  }
  // No value means that no id was given, which callers can tell apart from an empty one.
  const std::optional<std::string>& get_content_id() const { return content_id_; }
  const std::optional<std::string>& get_content_description() const { return content_description_; }

 protected:
  Attachment(std::string id, Glib::RefPtr<Gio::File> file, bool has_supplied_filename,
             std::shared_ptr<Mime::ContentType> content_type, int64_t filesize,
             std::shared_ptr<Mime::ContentDisposition> content_disposition,
             std::optional<std::string> content_id, std::optional<std::string> content_description)
      : id_(std::move(id)),
        has_supplied_filename_(has_supplied_filename),
        file_(std::move(file)),
        content_type_(std::move(content_type)),
        filesize_(filesize),
        content_disposition_(std::move(content_disposition)),
        content_id_(std::move(content_id)),
        content_description_(std::move(content_description)) {}

 private:
  std::string id_;
  bool has_supplied_filename_;
  Glib::RefPtr<Gio::File> file_;
  std::shared_ptr<Mime::ContentType> content_type_;
  int64_t filesize_;
  std::shared_ptr<Mime::ContentDisposition> content_disposition_;
  std::optional<std::string> content_id_;
  std::optional<std::string> content_description_;
};

}  // namespace Mirel
