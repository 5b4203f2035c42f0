#pragma once
// Debug lines whose texts carry their own location prefix ("util-files:23: ..."), so the usual
// file:line prefix is not added in front of them.
#include <string>

#include "common/log.h"

namespace Mirel::Detail {

inline void debug_plain(const std::string& message) {
  Halcyra::Log::write_plain(nullptr, G_LOG_LEVEL_DEBUG, message);
}

}  // namespace Mirel::Detail
