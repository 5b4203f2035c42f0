#pragma once
// A Content-Type value (RFC 2045): media type, subtype and parameters. Matching treats "*" in the
// argument as a wildcard.
#include <gmime/gmime.h>

#include <memory>
#include <string>

#include "mail/engine/common/base-object.h"
#include "mail/engine/mime/mime-content-parameters.h"

namespace Mirel::Mime {

class ContentType : public BaseObject {
 public:
  // Both parts are trimmed of ASCII whitespace; no parameters give an empty set.
  ContentType(const std::string& media_type, const std::string& media_subtype,
              std::shared_ptr<ContentParameters> params = nullptr);
  static std::shared_ptr<ContentType> create(const std::string& media_type, const std::string& media_subtype,
                                             std::shared_ptr<ContentParameters> params = nullptr);
  static std::shared_ptr<ContentType> create_from_gmime(GMimeContentType* content_type);
  // Raises the MIME parse error for the empty text and for text without a slash; otherwise takes
  // whatever GMime makes of it.
  static std::shared_ptr<ContentType> deserialize(const std::string& text);

  const std::string& get_media_type() const { return media_type_; }
  const std::string& get_media_subtype() const { return media_subtype_; }
  const std::shared_ptr<ContentParameters>& get_params() const { return params_; }

  bool has_media_type(const std::string& type) const;
  bool has_media_subtype(const std::string& subtype) const;
  bool is_type(const std::string& type, const std::string& subtype) const;
  // Parameters are not compared; the other's "*" acts as a wildcard.
  bool is_same(const ContentType& other) const;
  // "type/subtype" with any parameters ignored; raises the MIME parse error when either part is
  // missing.
  bool is_mime_type(const std::string& mime_type) const;
  std::string get_mime_type() const;

  // "type/subtype; name=value; ...": values are quoted (with '"' and '\' escaped) where they need
  // it; values holding control bytes cannot be written and are left out.
  std::string serialize() const;
  std::string to_string() const { return serialize(); }

 private:
  std::string media_type_;
  std::string media_subtype_;
  std::shared_ptr<ContentParameters> params_;
};

}  // namespace Mirel::Mime
