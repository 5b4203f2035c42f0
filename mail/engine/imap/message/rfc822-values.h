/*
 * Gives each RFC 822 value of the message model a second base, Imap::MessageData, so that one
 * object can stand both as a size or block and as a decoded FETCH item. Each create passes its
 * argument on to the model's constructor, and each to_string hands the question back to the
 * model's base.
 */
#pragma once
// The four RFC 822 items of a FETCH answer, the message model's size and blocks as fetched data.
#include <cstdint>
#include <memory>

#include "mail/engine/imap/message/message-data.h"
#include "mail/engine/rfc822/rfc822-full.h"
#include "mail/engine/rfc822/rfc822-header.h"
#include "mail/engine/rfc822/rfc822-size.h"
#include "mail/engine/rfc822/rfc822-text.h"

namespace Mirel::Imap {

class RFC822Size : public RFC822::Size, public Imap::MessageData {
 public:
  explicit RFC822Size(int64_t value) : RFC822::Size(value) {}
  static std::shared_ptr<RFC822Size> create(int64_t value) { return std::make_shared<RFC822Size>(value); }
  // The qualified name matters: a plain to_string() here would call this override again without
  // end.
  std::string to_string() const override { return Int64MessageData::to_string(); }
};

class RFC822Header : public RFC822::Header, public Imap::MessageData {
 public:
  // The buffer is shared and const, and moving the pointer passes on this reference without
  // touching the count; the bytes themselves are not copied here.
  explicit RFC822Header(std::shared_ptr<const Memory::Buffer> buffer) : RFC822::Header(std::move(buffer)) {}
  static std::shared_ptr<RFC822Header> create(std::shared_ptr<const Memory::Buffer> buffer) {
    return std::make_shared<RFC822Header>(std::move(buffer));
  }
  // A block's text comes from BlockMessageData, so this class adds no formatting of its own.
  std::string to_string() const override { return BlockMessageData::to_string(); }
};

class RFC822Text : public RFC822::Text, public Imap::MessageData {
 public:
  explicit RFC822Text(std::shared_ptr<const Memory::Buffer> buffer) : RFC822::Text(std::move(buffer)) {}
  static std::shared_ptr<RFC822Text> create(std::shared_ptr<const Memory::Buffer> buffer) {
    return std::make_shared<RFC822Text>(std::move(buffer));
  }
  std::string to_string() const override { return BlockMessageData::to_string(); }
};

class RFC822Full : public RFC822::Full, public Imap::MessageData {
 public:
  explicit RFC822Full(std::shared_ptr<const Memory::Buffer> buffer) : RFC822::Full(std::move(buffer)) {}
  static std::shared_ptr<RFC822Full> create(std::shared_ptr<const Memory::Buffer> buffer) {
    return std::make_shared<RFC822Full>(std::move(buffer));
  }
  std::string to_string() const override { return BlockMessageData::to_string(); }
};

}  // namespace Mirel::Imap
