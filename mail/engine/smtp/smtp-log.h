#pragma once
// The client's protocol trace, in the engine's network log group; nothing is formatted while the
// group is off.
#include "mail/engine/common/logging.h"

#define SMTP_LOG_NETWORK(...) MIREL_LOG_DEBUG(::Mirel::LoggingFlag::NETWORK, __VA_ARGS__)
