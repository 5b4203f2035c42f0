/*
 * Wraps a 64-bit byte count as message data; the value is passed on as given, with no range check
 * here.
 */
#pragma once
#include <memory>

#include "mail/engine/rfc822/rfc822.h"
#include "mail/engine/util/int64-message-data.h"

namespace Mirel::RFC822 {

// A message's size in bytes.
class Size : public Mirel::MessageData::Int64MessageData, public RFC822::MessageData {
 public:
  explicit Size(int64_t value) : Int64MessageData(value) {}
  static std::shared_ptr<Size> create(int64_t value) { return std::make_shared<Size>(value); }
};

}  // namespace Mirel::RFC822
