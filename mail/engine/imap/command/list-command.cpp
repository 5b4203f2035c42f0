/*
 * Builds the LIST or XLIST argument list: reference first, then mailbox pattern, then the word
 * "return" with its options if there are any. Both constructors end in the longer one, so that
 * order is set in a single place.
 */
#include "mail/engine/imap/command/list-command.h"

#include "mail/engine/imap/parameter/atom-parameter.h"
#include "mail/engine/imap/parameter/mailbox-parameter.h"

namespace Mirel::Imap {

// Appends without looking for an earlier entry, so a second call would list the option twice.
void ListReturnParameter::add_special_use() { add(AtomParameter::create("special-use")); }

ListCommand::ListCommand(const MailboxSpecifier& mailbox, bool use_xlist,
                         std::shared_ptr<ListReturnParameter> return_param)
    : ListCommand("", mailbox, use_xlist, std::move(return_param)) {}

ListCommand::ListCommand(std::string reference, const MailboxSpecifier& mailbox, bool use_xlist,
                         std::shared_ptr<ListReturnParameter> return_param)
    : Command(use_xlist ? "xlist" : "list", {std::move(reference)}) {
  add(mailbox.to_parameter());
  add_return_parameter(std::move(return_param));
}

void ListCommand::add_return_parameter(std::shared_ptr<ListReturnParameter> return_param) {
  // A null parameter and an empty one are treated alike, so a "return" with nothing to follow it
  // is never added.
  if (!return_param || return_param->get_size() == 0) return;
  add(AtomParameter::create("return"));
  add(std::move(return_param));
}

}  // namespace Mirel::Imap
