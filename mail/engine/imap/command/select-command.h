#pragma once
// The SELECT command of one mailbox; with `condstore`, the CONDSTORE select parameter (RFC 7162
// 3.1.8), so the server reports the mailbox's HIGHESTMODSEQ.
#include <memory>

#include "mail/engine/imap/command/command.h"
#include "mail/engine/imap/command/mailbox-specifier.h"

namespace Mirel::Imap {

class SelectCommand : public Command {
 public:
  static constexpr const char* NAME = "select";
  explicit SelectCommand(std::shared_ptr<MailboxSpecifier> mailbox, bool condstore = false);
  static std::shared_ptr<SelectCommand> create(std::shared_ptr<MailboxSpecifier> mailbox, bool condstore = false) {
    return std::make_shared<SelectCommand>(std::move(mailbox), condstore);
  }
  const std::shared_ptr<MailboxSpecifier>& get_mailbox() const { return mailbox_; }

 private:
  std::shared_ptr<MailboxSpecifier> mailbox_;
};

}  // namespace Mirel::Imap
