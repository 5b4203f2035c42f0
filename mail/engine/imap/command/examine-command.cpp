/*
 * Appends the mailbox, in its parameter form, after the tag and name that Command adds.
 */
#include "mail/engine/imap/command/examine-command.h"

#include "mail/engine/imap/parameter/mailbox-parameter.h"

namespace Mirel::Imap {

ExamineCommand::ExamineCommand(std::shared_ptr<MailboxSpecifier> mailbox)
    : Command(NAME), mailbox_(std::move(mailbox)) {
  add(mailbox_->to_parameter());
}

}  // namespace Mirel::Imap
