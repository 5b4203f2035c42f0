#pragma once
// The four RFC 822 items of a FETCH answer: the size, and the raw header block, body text and whole
// message, each as fetched data.
#include <cstdint>
#include <memory>

#include "mail/engine/imap/message/message-data.h"
#include "mail/engine/util/block-message-data.h"
#include "mail/engine/util/int64-message-data.h"

namespace Mirel::Imap {

class RFC822Size : public Mirel::MessageData::Int64MessageData, public Imap::MessageData {
 public:
  explicit RFC822Size(int64_t value) : Int64MessageData(value) {}
  static std::shared_ptr<RFC822Size> create(int64_t value) { return std::make_shared<RFC822Size>(value); }
  std::string to_string() const override { return Int64MessageData::to_string(); }
};

class RFC822Header : public Mirel::MessageData::BlockMessageData, public Imap::MessageData {
 public:
  explicit RFC822Header(std::shared_ptr<const Memory::Buffer> buffer)
      : BlockMessageData("RFC822.Header", std::move(buffer)) {}
  static std::shared_ptr<RFC822Header> create(std::shared_ptr<const Memory::Buffer> buffer) {
    return std::make_shared<RFC822Header>(std::move(buffer));
  }
  std::string to_string() const override { return BlockMessageData::to_string(); }
};

class RFC822Text : public Mirel::MessageData::BlockMessageData, public Imap::MessageData {
 public:
  explicit RFC822Text(std::shared_ptr<const Memory::Buffer> buffer) : BlockMessageData("RFC822.Text", std::move(buffer)) {}
  static std::shared_ptr<RFC822Text> create(std::shared_ptr<const Memory::Buffer> buffer) {
    return std::make_shared<RFC822Text>(std::move(buffer));
  }
  std::string to_string() const override { return BlockMessageData::to_string(); }
};

class RFC822Full : public Mirel::MessageData::BlockMessageData, public Imap::MessageData {
 public:
  explicit RFC822Full(std::shared_ptr<const Memory::Buffer> buffer) : BlockMessageData("RFC822.Full", std::move(buffer)) {}
  static std::shared_ptr<RFC822Full> create(std::shared_ptr<const Memory::Buffer> buffer) {
    return std::make_shared<RFC822Full>(std::move(buffer));
  }
  std::string to_string() const override { return BlockMessageData::to_string(); }
};

}  // namespace Mirel::Imap
