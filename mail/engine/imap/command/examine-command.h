/*
 * Describes an EXAMINE, which opens a mailbox read-only, and keeps the specifier for callers to
 * read back.
 */
#pragma once
// The EXAMINE command of one mailbox.
#include <memory>

#include "mail/engine/imap/command/command.h"
#include "mail/engine/imap/command/mailbox-specifier.h"

namespace Mirel::Imap {

class ExamineCommand : public Command {
 public:
  static constexpr const char* NAME = "examine";
  // mailbox must not be null, as the constructor calls to_parameter on it.
  explicit ExamineCommand(std::shared_ptr<MailboxSpecifier> mailbox);
  static std::shared_ptr<ExamineCommand> create(std::shared_ptr<MailboxSpecifier> mailbox) {
    return std::make_shared<ExamineCommand>(std::move(mailbox));
  }
  const std::shared_ptr<MailboxSpecifier>& get_mailbox() const { return mailbox_; }

 private:
  std::shared_ptr<MailboxSpecifier> mailbox_;
};

}  // namespace Mirel::Imap
