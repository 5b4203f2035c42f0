/*
 * Builds the display text of a capability set, putting its revision before the base class's list.
 */
#include "mail/engine/imap/response/capabilities.h"

#include "common/printf.h"
#include "mail/engine/imap/parameter/string-parameter.h"

namespace Mirel::Imap {

std::string Capabilities::to_string() const {
  return Halcyra::format("#%d: %s", revision_, GenericCapabilities::to_string().c_str());
}

}  // namespace Mirel::Imap
