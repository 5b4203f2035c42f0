#pragma once
// The UIDVALIDITY of a mailbox: the epoch in which its UIDs hold. Valid from 1 to 2^32 - 1.
#include <cstdint>
#include <memory>

#include "mail/engine/imap/message/message-data.h"
#include "mail/engine/util/int64-message-data.h"

namespace Mirel::Imap {

class UIDValidity : public Mirel::MessageData::Int64MessageData, public Imap::MessageData {
 public:
  explicit UIDValidity(int64_t value) : Int64MessageData(value) {}
  static std::shared_ptr<UIDValidity> create(int64_t value) { return std::make_shared<UIDValidity>(value); }
  // INVALID "Invalid UIDVALIDITY %s" outside the range.
  static std::shared_ptr<UIDValidity> create_checked(int64_t value);

  static bool is_value_valid(int64_t value) { return value >= 1 && value <= 4294967295; }
  bool is_valid() const { return is_value_valid(get_value()); }
  std::string to_string() const override { return Int64MessageData::to_string(); }
};

}  // namespace Mirel::Imap
