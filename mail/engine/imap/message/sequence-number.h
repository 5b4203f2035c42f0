#pragma once
// A message's current 1-based position in the selected mailbox. Valid from 1 to 2^32 - 1.
#include <cstdint>
#include <memory>

#include "mail/engine/imap/message/message-data.h"
#include "mail/engine/util/int64-message-data.h"

namespace Mirel::Imap {

class SequenceNumber : public Mirel::MessageData::Int64MessageData,
                       public Imap::MessageData,
                       public std::enable_shared_from_this<SequenceNumber> {
 public:
  explicit SequenceNumber(int64_t value) : Int64MessageData(value) {}
  static std::shared_ptr<SequenceNumber> create(int64_t value) {
    return std::make_shared<SequenceNumber>(value);
  }
  // INVALID "Invalid sequence number %s" outside the range.
  static std::shared_ptr<SequenceNumber> create_checked(int64_t value);

  static bool is_value_valid(int64_t value) { return value >= 1 && value <= 4294967295; }
  bool is_valid() const { return is_value_valid(get_value()); }

  // One down; null at 1 or below.
  std::shared_ptr<SequenceNumber> dec() const;
  // One down, never below 1.
  std::shared_ptr<SequenceNumber> dec_clamped() const;
  // This position after the message at `removed` was expunged: one lower above it, this very object
  // below it, null for the removed message itself.
  std::shared_ptr<SequenceNumber> shift_for_removed(const SequenceNumber& removed);

  virtual int compare_to(const SequenceNumber& other) const;
  std::string serialize() const { return to_string(); }
  std::string to_string() const override { return Int64MessageData::to_string(); }
};

}  // namespace Mirel::Imap
