#pragma once
// The SELECT command of one mailbox.
#include <memory>

#include "mail/engine/imap/command/command.h"
#include "mail/engine/imap/command/mailbox-specifier.h"

namespace Mirel::Imap {

class SelectCommand : public Command {
 public:
  static constexpr const char* NAME = "select";
  explicit SelectCommand(std::shared_ptr<MailboxSpecifier> mailbox);
  static std::shared_ptr<SelectCommand> create(std::shared_ptr<MailboxSpecifier> mailbox) {
    return std::make_shared<SelectCommand>(std::move(mailbox));
  }
  const std::shared_ptr<MailboxSpecifier>& get_mailbox() const { return mailbox_; }

 private:
  std::shared_ptr<MailboxSpecifier> mailbox_;
};

}  // namespace Mirel::Imap
