/*
 * Carries one signed 32-bit number, set by a subclass at construction. Equality and hash both rest
 * on it, so a subclass overriding one must keep them consistent.
 */
#pragma once
#include <cstdint>

#include "mail/engine/util/abstract-message-data.h"

namespace Mirel::MessageData {

class IntMessageData : public AbstractMessageData {
 public:
  int32_t get_value() const { return value_; }

  std::string to_string() const override;
  virtual bool equal_to(const IntMessageData& other) const { return value_ == other.value_; }
  virtual uint32_t hash() const { return uint32_t(value_); }

 protected:
  explicit IntMessageData(int32_t value) : value_(value) {}

 private:
  int32_t value_;
};

}  // namespace Mirel::MessageData
