#include "mail/engine/imap-db/outbox/outbox-email-identifier.h"

#include <cinttypes>

#include "common/printf.h"

namespace Mirel::Smtp {

// The misspelt prefix is the stored form other code compares against; it stays as it is.
OutboxEmailIdentifier::OutboxEmailIdentifier(int64_t message_id, int64_t ordering)
    : Mirel::EmailIdentifier(Halcyra::format("SmtpOutboxEmailIdentifer:%" PRId64, message_id)),
      message_id_(message_id),
      ordering_(ordering) {}

int OutboxEmailIdentifier::natural_sort_comparator(const Mirel::EmailIdentifier& other) const {
  auto outbox = dynamic_cast<const OutboxEmailIdentifier*>(&other);
  if (!outbox) return 1;
  return ordering_ < outbox->ordering_ ? -1 : (ordering_ > outbox->ordering_ ? 1 : 0);
}

}  // namespace Mirel::Smtp
