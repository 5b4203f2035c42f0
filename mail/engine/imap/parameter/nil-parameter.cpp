/*
 * Hands out one shared NIL object for writing, and tests received text against the same constant
 * without making an object.
 */
#include "mail/engine/imap/parameter/nil-parameter.h"

#include "mail/engine/imap/parameter/string-parameter.h"
#include "mail/engine/imap/transport/serializer.h"
#include "mail/engine/util/util-ascii.h"

namespace Mirel::Imap {

std::shared_ptr<NilParameter> NilParameter::get_instance() {
  // Made on the first call, and only once even when several threads race to it.
  static const auto instance = std::make_shared<NilParameter>();
  return instance;
}

bool NilParameter::is_nil(const StringParameter& string_parameter) {
  return Ascii::stri_equal(string_parameter.get_ascii(), VALUE);
}

void NilParameter::serialize(Serializer& ser, const std::shared_ptr<Tag>&) { ser.push_nil(); }

}  // namespace Mirel::Imap
