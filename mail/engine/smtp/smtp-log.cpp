#include "mail/engine/smtp/smtp-log.h"

#include <cstdarg>

#include "common/log.h"

namespace Mirel::Smtp::detail {

void log_network(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const std::string text = Halcyra::vformat(fmt, args);
  va_end(args);
  HLOG_DEBUG("%s", text.c_str());
}

}  // namespace Mirel::Smtp::detail
