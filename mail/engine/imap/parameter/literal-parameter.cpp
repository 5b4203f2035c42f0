/*
 * Makes literals, writes them out and turns them into strings. On the wire the size goes first,
 * then the line end, then the bytes, which the serializer receives with the command's tag; size
 * and bytes come from the same buffer.
 */
#include "mail/engine/imap/parameter/literal-parameter.h"

#include "common/printf.h"
#include "mail/engine/imap/parameter/unquoted-string-parameter.h"
#include "mail/engine/imap/transport/serializer.h"

namespace Mirel::Imap {

std::shared_ptr<LiteralParameter> LiteralParameter::create(std::shared_ptr<const Memory::Buffer> buffer) {
  return std::make_shared<LiteralParameter>(std::move(buffer));
}

std::shared_ptr<StringParameter> LiteralParameter::coerce_to_string_parameter() const {
  return UnquotedStringParameter::create(buffer_->get_valid_utf8());
}

void LiteralParameter::serialize(Serializer& ser, const std::shared_ptr<Tag>& tag) {
  ser.push_unquoted_string(Halcyra::format("{%lu}", static_cast<unsigned long>(get_size())));
  ser.push_eol();
  ser.push_synchronized_literal_data(tag, buffer_);
}

// Gives only the size, not the content: five bytes read `{literal/5b}`.
std::string LiteralParameter::to_string() const {
  return Halcyra::format("{literal/%lub}", static_cast<unsigned long>(get_size()));
}

}  // namespace Mirel::Imap
