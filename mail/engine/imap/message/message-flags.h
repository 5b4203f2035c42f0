#pragma once
// The flags of one message. The local store keeps serialize()'s text and reads it back with
// deserialize().
#include <memory>
#include <string>
#include <vector>

#include "mail/engine/imap/message/flags.h"
#include "mail/engine/imap/message/message-flag.h"

namespace Mirel::Imap {

class ListParameter;

class MessageFlags : public Flags {
 public:
  explicit MessageFlags(const std::vector<std::shared_ptr<MessageFlag>>& flags = {});
  static std::shared_ptr<MessageFlags> create(const std::vector<std::shared_ptr<MessageFlag>>& flags = {}) {
    return std::make_shared<MessageFlags>(flags);
  }
  // One flag per element; TYPE_ERROR from the first element that is not a string.
  static std::shared_ptr<MessageFlags> from_list(const ListParameter& listp);
  // The stored text back to a set: split at every single space, nothing trimmed.
  static std::shared_ptr<MessageFlags> deserialize(const std::optional<std::string>& str);

  // Without \Recent, which belongs to the session that saw the message arrive, not to the message.
  std::string serialize() const override;

  void add(std::shared_ptr<MessageFlag> flag) { add_flag(std::move(flag)); }
  void remove(const MessageFlag& flag) { remove_flag(flag); }
};

}  // namespace Mirel::Imap
