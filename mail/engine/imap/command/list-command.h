#pragma once
// LIST or XLIST of a reference and a mailbox pattern ("%" and "*" pass through), optionally with
// return options.
#include <memory>
#include <string>

#include "mail/engine/imap/command/command.h"
#include "mail/engine/imap/command/list-return-parameter.h"
#include "mail/engine/imap/command/mailbox-specifier.h"

namespace Mirel::Imap {

class ListCommand : public Command {
 public:
  // The reference is "", sent as an empty quoted string.
  ListCommand(const MailboxSpecifier& mailbox, bool use_xlist,
              std::shared_ptr<ListReturnParameter> return_param);
  ListCommand(std::string reference, const MailboxSpecifier& mailbox, bool use_xlist,
              std::shared_ptr<ListReturnParameter> return_param);
  static std::shared_ptr<ListCommand> create(const MailboxSpecifier& mailbox, bool use_xlist,
                                             std::shared_ptr<ListReturnParameter> return_param = nullptr) {
    return std::make_shared<ListCommand>(mailbox, use_xlist, std::move(return_param));
  }
  static std::shared_ptr<ListCommand> create_wildcarded(
      std::string reference, const MailboxSpecifier& mailbox, bool use_xlist,
      std::shared_ptr<ListReturnParameter> return_param = nullptr) {
    return std::make_shared<ListCommand>(std::move(reference), mailbox, use_xlist, std::move(return_param));
  }

 private:
  // "return" and the list, unless there are no options.
  void add_return_parameter(std::shared_ptr<ListReturnParameter> return_param);
};

}  // namespace Mirel::Imap
