#include "mail/engine/imap/response/status-response.h"

#include "mail/engine/imap/command/tag.h"
#include "mail/engine/imap/parameter/literal-parameter.h"
#include "mail/engine/imap/parameter/string-parameter.h"
#include "mail/engine/imap/response/response-code.h"

namespace Mirel::Imap {

namespace {

// Position 1 read as get_as_string would, without raising.
std::shared_ptr<StringParameter> try_status_word(const RootParameters& root) {
  if (auto str = root.get_if_string(1)) return str;
  if (auto literal = root.get_if_literal(1)) {
    if (literal->get_size() <= ListParameter::MAX_STRING_LITERAL_LENGTH)
      return literal->coerce_to_string_parameter();
  }
  return nullptr;
}

}  // namespace

StatusResponse::StatusResponse(RootParameters& root) : ServerResponse(root) {
  status_ = status_from_parameter(*get_as_string(1));
  response_code_ = std::dynamic_pointer_cast<ResponseCode>(get(2));
  is_completion_ =
      get_tag()->is_tagged() && (status_ == Status::OK || status_ == Status::NO || status_ == Status::BAD);
}

std::shared_ptr<StatusResponse> StatusResponse::create_migrate(RootParameters& root) {
  return std::make_shared<StatusResponse>(root);
}

bool StatusResponse::is_status_response(const RootParameters& root) {
  if (!root.has_tag()) return false;
  Status status;
  std::string_view text;
  if (root.get_string_text(1, text)) return status_from_text(text, status);
  auto word = try_status_word(root);
  return word && status_from_text(word->get_ascii(), status);
}

std::optional<std::string> StatusResponse::get_text() const {
  std::string text;
  const auto& all = get_all();
  for (size_t i = 2; i < all.size(); ++i) {
    auto* str = dynamic_cast<const StringParameter*>(all[i].get());
    if (!str) continue;
    text += str->get_ascii();
    if (i + 1 < all.size()) text.push_back(' ');
  }
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace Mirel::Imap
