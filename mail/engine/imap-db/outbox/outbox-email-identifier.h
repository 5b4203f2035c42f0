#pragma once
// The identity of one queued message: its row id (the unique text) and its place in the queue (the
// ordering), by which every lookup of the row goes.
#include <cstdint>
#include <memory>

#include "mail/engine/api/email-identifier.h"

namespace Mirel::Smtp {

class OutboxEmailIdentifier : public Mirel::EmailIdentifier {
 public:
  OutboxEmailIdentifier(int64_t message_id, int64_t ordering);
  static std::shared_ptr<OutboxEmailIdentifier> create(int64_t message_id, int64_t ordering) {
    return std::make_shared<OutboxEmailIdentifier>(message_id, ordering);
  }

  int64_t get_message_id() const { return message_id_; }
  int64_t get_ordering() const { return ordering_; }

  // By ordering against another outbox identifier; 1 against any other kind.
  int natural_sort_comparator(const Mirel::EmailIdentifier& other) const override;

 private:
  int64_t message_id_;
  int64_t ordering_;
};

}  // namespace Mirel::Smtp
