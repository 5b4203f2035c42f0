#pragma once
// A message's UID: unique and ascending within one mailbox for one UIDVALIDITY. Valid from 1 to
// 2^32 - 1; the unchecked constructor takes any value and is_valid tells.
#include <cstdint>
#include <memory>

#include "mail/engine/imap/message/message-data.h"
#include "mail/engine/util/int64-message-data.h"

namespace Mirel::Imap {

class UID : public Mirel::MessageData::Int64MessageData, public Imap::MessageData {
 public:
  static constexpr int64_t MIN = 1;
  static constexpr int64_t MAX = 4294967295;

  explicit UID(int64_t value) : Int64MessageData(value) {}
  static std::shared_ptr<UID> create(int64_t value) { return std::make_shared<UID>(value); }
  // INVALID "Invalid UID %s" outside the range.
  static std::shared_ptr<UID> create_checked(int64_t value);

  static bool is_value_valid(int64_t value) { return value >= MIN && value <= MAX; }
  bool is_valid() const { return is_value_valid(get_value()); }

  // One step up or down; `clamped` holds the result within the valid range.
  std::shared_ptr<UID> next(bool clamped) const;
  std::shared_ptr<UID> previous(bool clamped) const;

  // -1, 0 or 1.
  virtual int compare_to(const UID& other) const;
  std::string serialize() const { return to_string(); }
  std::string to_string() const override { return Int64MessageData::to_string(); }
};

}  // namespace Mirel::Imap
