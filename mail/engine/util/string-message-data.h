#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "mail/engine/util/abstract-message-data.h"

namespace Mirel::MessageData {

class StringMessageData : public AbstractMessageData {
 public:
  const std::string& get_value() const { return value_; }

  std::string to_string() const override { return value_; }
  // Byte-for-byte equality; the hashes only serve as a fast rejection.
  virtual bool equal_to(const StringMessageData& other) const;
  // GLib's string hash, computed once.
  virtual uint32_t hash() const;

 protected:
  explicit StringMessageData(std::string value) : value_(std::move(value)) {}

 private:
  static constexpr uint32_t NOT_HASHED = UINT32_MAX;
  std::string value_;
  // Immutable apart from this idempotent cache, so readers on several threads are harmless.
  mutable std::atomic<uint32_t> hash_{NOT_HASHED};
};

}  // namespace Mirel::MessageData
