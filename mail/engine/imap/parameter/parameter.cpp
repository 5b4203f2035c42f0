/*
 * Tries the number, unquoted and quoted forms first and makes a literal when that attempt returns
 * null, so the caller needs no error path.
 */
#include "mail/engine/imap/parameter/parameter.h"

#include "mail/engine/imap/parameter/literal-parameter.h"
#include "mail/engine/imap/parameter/string-parameter.h"
#include "mail/engine/memory/string-buffer.h"

namespace Mirel::Imap {

std::shared_ptr<Parameter> Parameter::get_for_string(std::string_view value) {
  if (auto param = StringParameter::try_get_best_for(value)) return param;
  return LiteralParameter::create(Memory::StringBuffer::create(std::string(value)));
}

}  // namespace Mirel::Imap
