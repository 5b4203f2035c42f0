/*
 * Builds a disposition either from header text, which is both interpreted and kept, or from a
 * known type alone. The GMime factory reduces its object to text and parameters and then takes the
 * text path, so both give the same result for the same header.
 */
#include "mail/engine/mime/mime-content-disposition.h"

namespace Mirel::Mime {

ContentDisposition::ContentDisposition(const std::optional<std::string>& disposition,
                                       std::shared_ptr<ContentParameters> params)
    : original_(disposition), params_(params ? std::move(params) : std::make_shared<ContentParameters>()) {
  // Runs after the members' default values are set, so the flag written through the pointer stays.
  type_ = DispositionTypeUtil::deserialize(disposition, &is_unknown_);
}

ContentDisposition::ContentDisposition(DispositionType type)
    : type_(type), params_(std::make_shared<ContentParameters>()) {}

std::shared_ptr<ContentDisposition> ContentDisposition::create(const std::optional<std::string>& disposition,
                                                               std::shared_ptr<ContentParameters> params) {
  return std::make_shared<ContentDisposition>(disposition, std::move(params));
}

std::shared_ptr<ContentDisposition> ContentDisposition::create_simple(DispositionType type) {
  return std::make_shared<ContentDisposition>(type);
}

std::shared_ptr<ContentDisposition> ContentDisposition::create_from_gmime(
    GMimeContentDisposition* disposition) {
  const char* text = g_mime_content_disposition_get_disposition(disposition);
  // A null text stays distinct from an empty one: it becomes nullopt, not "".
  return create(text ? std::optional<std::string>(text) : std::nullopt,
                ContentParameters::create_from_gmime(g_mime_content_disposition_get_parameters(disposition)));
}

}  // namespace Mirel::Mime
