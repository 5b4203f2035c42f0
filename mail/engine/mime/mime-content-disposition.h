/*
 * Holds a disposition as an interpreted type beside the text it came from, so a value that is not
 * recognized can still be reported as it was written.
 */
#pragma once
// A Content-Disposition value (RFC 2183).
#include <gmime/gmime.h>

#include <memory>
#include <optional>
#include <string>

#include "mail/engine/common/base-object.h"
#include "mail/engine/mime/mime-content-parameters.h"
#include "mail/engine/mime/mime-disposition-type.h"

namespace Mirel::Mime {

class ContentDisposition : public BaseObject {
 public:
  // The text is kept as the original; no parameters give an empty set.
  ContentDisposition(const std::optional<std::string>& disposition,
                     std::shared_ptr<ContentParameters> params = nullptr);
  // Leaves the original text unset and the unknown flag false, since there was no text to
  // interpret.
  explicit ContentDisposition(DispositionType type);
  static std::shared_ptr<ContentDisposition> create(const std::optional<std::string>& disposition,
                                                    std::shared_ptr<ContentParameters> params = nullptr);
  static std::shared_ptr<ContentDisposition> create_simple(DispositionType type);
  static std::shared_ptr<ContentDisposition> create_from_gmime(GMimeContentDisposition* disposition);

  DispositionType get_disposition_type() const { return type_; }
  bool get_is_unknown_disposition_type() const { return is_unknown_; }
  const std::optional<std::string>& get_original_disposition_type_string() const { return original_; }
  // Never null, as both constructors fill it in. The set is shared, not copied: a change made
  // through this pointer shows in every holder, including the caller who passed it in.
  const std::shared_ptr<ContentParameters>& get_params() const { return params_; }

 private:
  DispositionType type_ = DispositionType::UNSPECIFIED;
  bool is_unknown_ = false;
  std::optional<std::string> original_;
  std::shared_ptr<ContentParameters> params_;
};

}  // namespace Mirel::Mime
