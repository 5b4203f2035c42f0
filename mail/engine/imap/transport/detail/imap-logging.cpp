/*
 * Keeps the two wire-trace switches as process-wide atomics that may be flipped and read from
 * different threads; relaxed reads are enough because the flags publish no other data.
 */
#include "mail/engine/imap/transport/detail/imap-logging.h"

#include <atomic>

namespace Mirel::Imap::Detail {

namespace {
std::atomic<bool> deserializer_on{false};
std::atomic<bool> serializer_on{false};
}  // namespace

bool deserializer_logging() { return deserializer_on.load(std::memory_order_relaxed); }
void set_deserializer_logging(bool on) { deserializer_on = on; }
bool serializer_logging() { return serializer_on.load(std::memory_order_relaxed); }
void set_serializer_logging(bool on) { serializer_on = on; }

}  // namespace Mirel::Imap::Detail
