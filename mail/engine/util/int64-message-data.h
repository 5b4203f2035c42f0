/*
 * Carries one signed 64-bit number, set by a subclass at construction, next to a mutable slot that
 * lets the const hash() keep its result.
 */
#pragma once
#include <atomic>
#include <cstdint>

#include "mail/engine/util/abstract-message-data.h"

namespace Mirel::MessageData {

class Int64MessageData : public AbstractMessageData {
 public:
  int64_t get_value() const { return value_; }

  std::string to_string() const override;
  virtual bool equal_to(const Int64MessageData& other) const { return this == &other || value_ == other.value_; }
  // GLib's 64-bit integer hash, computed once.
  virtual uint32_t hash() const;

 protected:
  explicit Int64MessageData(int64_t value) : value_(value) {}

 private:
  // Initial content of hash_, meaning that no hash is stored yet.
  static constexpr uint32_t NOT_HASHED = UINT32_MAX;
  int64_t value_;
  mutable std::atomic<uint32_t> hash_{NOT_HASHED};
};

}  // namespace Mirel::MessageData
