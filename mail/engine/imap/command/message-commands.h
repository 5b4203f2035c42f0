#pragma once
// Commands on messages and on a mailbox as a whole: APPEND, COPY, CREATE, EXPUNGE, STATUS and
// STORE, each in its UID form where the set is a UID set.
#include <memory>
#include <vector>

#include "mail/engine/imap/command/command.h"
#include "mail/engine/imap/command/mailbox-specifier.h"
#include "mail/engine/imap/response/status-data-type.h"
#include "mail/engine/memory/buffer.h"

namespace Mirel::Imap {

class Flag;
class InternalDate;
class MessageFlags;
class MessageSet;

// The message goes as a synchronizing literal: its bytes follow the server's go-ahead.
class AppendCommand : public Command {
 public:
  AppendCommand(const MailboxSpecifier& mailbox, const std::shared_ptr<MessageFlags>& flags,
                const std::shared_ptr<InternalDate>& internal_date,
                std::shared_ptr<const Memory::Buffer> message);
  static std::shared_ptr<AppendCommand> create(const MailboxSpecifier& mailbox,
                                               const std::shared_ptr<MessageFlags>& flags,
                                               const std::shared_ptr<InternalDate>& internal_date,
                                               std::shared_ptr<const Memory::Buffer> message) {
    return std::make_shared<AppendCommand>(mailbox, flags, internal_date, std::move(message));
  }
};

class CopyCommand : public Command {
 public:
  CopyCommand(const MessageSet& message_set, const MailboxSpecifier& destination);
  static std::shared_ptr<CopyCommand> create(const MessageSet& message_set,
                                             const MailboxSpecifier& destination) {
    return std::make_shared<CopyCommand>(message_set, destination);
  }
};

// MOVE (RFC 6851): copy and expunge as one step, so a message is never in both mailboxes.
class MoveCommand : public Command {
 public:
  MoveCommand(const MessageSet& message_set, const MailboxSpecifier& destination);
  static std::shared_ptr<MoveCommand> create(const MessageSet& message_set,
                                             const MailboxSpecifier& destination) {
    return std::make_shared<MoveCommand>(message_set, destination);
  }
};

class CreateCommand : public Command {
 public:
  explicit CreateCommand(std::shared_ptr<MailboxSpecifier> mailbox);
  static std::shared_ptr<CreateCommand> create(std::shared_ptr<MailboxSpecifier> mailbox) {
    return std::make_shared<CreateCommand>(std::move(mailbox));
  }
  const std::shared_ptr<MailboxSpecifier>& get_mailbox() const { return mailbox_; }

 private:
  std::shared_ptr<MailboxSpecifier> mailbox_;
};

class ExpungeCommand : public Command {
 public:
  ExpungeCommand();
  // UID EXPUNGE (RFC 4315) of a UID set.
  explicit ExpungeCommand(const MessageSet& message_set);
  static std::shared_ptr<ExpungeCommand> create() { return std::make_shared<ExpungeCommand>(); }
  static std::shared_ptr<ExpungeCommand> create_uid(const MessageSet& message_set) {
    return std::make_shared<ExpungeCommand>(message_set);
  }
};

class StatusCommand : public Command {
 public:
  StatusCommand(const MailboxSpecifier& mailbox, const std::vector<StatusDataType>& data_items);
  static std::shared_ptr<StatusCommand> create(const MailboxSpecifier& mailbox,
                                               const std::vector<StatusDataType>& data_items) {
    return std::make_shared<StatusCommand>(mailbox, data_items);
  }
};

// Bits: without ADD_FLAGS the flags are removed; there is no replacing of the whole set.
enum class StoreCommandOption : unsigned { REMOVE_FLAGS = 0, ADD_FLAGS = 1 << 0, SILENT = 1 << 1 };
constexpr StoreCommandOption operator|(StoreCommandOption a, StoreCommandOption b) {
  return static_cast<StoreCommandOption>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr bool has_option(StoreCommandOption options, StoreCommandOption option) {
  return (static_cast<unsigned>(options) & static_cast<unsigned>(option)) != 0;
}

class StoreCommand : public Command {
 public:
  StoreCommand(const MessageSet& message_set, const std::vector<std::shared_ptr<Flag>>& flag_list,
               StoreCommandOption options);
  template <class F>
  static std::shared_ptr<StoreCommand> create(const MessageSet& message_set,
                                              const std::vector<std::shared_ptr<F>>& flag_list,
                                              StoreCommandOption options) {
    return std::make_shared<StoreCommand>(
        message_set, std::vector<std::shared_ptr<Flag>>(flag_list.begin(), flag_list.end()), options);
  }
};

}  // namespace Mirel::Imap
