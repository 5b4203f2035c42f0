/*
 * Builds the arguments of a SELECT: the mailbox in its parameter form first, then, if asked for, a
 * list of its own holding CONDSTORE.
 */
#include "mail/engine/imap/command/select-command.h"

#include "mail/engine/imap/parameter/atom-parameter.h"
#include "mail/engine/imap/parameter/list-parameter.h"
#include "mail/engine/imap/parameter/mailbox-parameter.h"

namespace Mirel::Imap {

SelectCommand::SelectCommand(std::shared_ptr<MailboxSpecifier> mailbox, bool condstore)
    : Command(NAME), mailbox_(std::move(mailbox)) {
  // Goes through the member, because the constructor's argument was moved from above.
  add(mailbox_->to_parameter());
  if (condstore) {
    auto parameters = ListParameter::create();
    parameters->add(AtomParameter::create("CONDSTORE"));
    add(std::move(parameters));
  }
}

}  // namespace Mirel::Imap
