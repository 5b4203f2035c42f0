/*
 * Each constructor here picks a command name and then adds its arguments in the order they go on
 * the line, so reordering the add() calls changes the command. Where a message set is taken, its
 * kind usually decides between the plain name and the "uid" one. Optional parts of APPEND are left
 * out when absent, and STORE drops single flags it cannot encode instead of failing as a whole.
 */
#include "mail/engine/imap/command/message-commands.h"

#include <glib.h>

#include "common/log.h"
#include "mail/engine/imap/api/imap-error.h"
#include "mail/engine/imap/message/flag.h"
#include "mail/engine/imap/message/internal-date.h"
#include "mail/engine/imap/message/message-flags.h"
#include "mail/engine/imap/message/message-set.h"
#include "mail/engine/imap/parameter/atom-parameter.h"
#include "mail/engine/imap/parameter/literal-parameter.h"
#include "mail/engine/imap/parameter/mailbox-parameter.h"
#include "mail/engine/imap/parameter/unquoted-string-parameter.h"
#include "mail/engine/memory/empty-buffer.h"

namespace Mirel::Imap {

AppendCommand::AppendCommand(const MailboxSpecifier& mailbox, const std::shared_ptr<MessageFlags>& flags,
                             const std::shared_ptr<InternalDate>& internal_date,
                             std::shared_ptr<const Memory::Buffer> message)
    : Command("append") {
  add(mailbox.to_parameter());
  // An empty flag set is left out just like a null one.
  if (flags && flags->get_size() > 0) add(flags->to_parameter());
  if (internal_date) add(internal_date->to_parameter());
  // The literal is the argument that carries the message, so a null one is reported and replaced
  // by an empty buffer; the command keeps its form.
  if (!message) {
    g_return_if_fail_warning(nullptr, G_STRFUNC, "MIREL_MEMORY_IS_BUFFER (message)");
    message = Memory::EmptyBuffer::get_instance();
  }
  add(LiteralParameter::create(std::move(message)));
}

// The name has to follow the set's kind: UIDs sent under plain "copy" would be read as sequence
// numbers.
CopyCommand::CopyCommand(const MessageSet& message_set, const MailboxSpecifier& destination)
    : Command(message_set.get_is_uid() ? "uid copy" : "copy") {
  add(message_set.to_parameter());
  add(destination.to_parameter());
}

MoveCommand::MoveCommand(const MessageSet& message_set, const MailboxSpecifier& destination)
    : Command(message_set.get_is_uid() ? "uid move" : "move") {
  add(message_set.to_parameter());
  add(destination.to_parameter());
}

CreateCommand::CreateCommand(std::shared_ptr<MailboxSpecifier> mailbox)
    : Command("create"), mailbox_(std::move(mailbox)) {
  // Uses the member because the argument has been moved from by now. The mailbox must not be null,
  // as it is dereferenced unchecked.
  add(mailbox_->to_parameter());
}

ExpungeCommand::ExpungeCommand() : Command("expunge") {}

// The name is fixed, unlike in COPY, MOVE and STORE, so the caller must bring a UID set.
ExpungeCommand::ExpungeCommand(const MessageSet& message_set) : Command("uid expunge") {
  if (!message_set.get_is_uid())
    HLOG_CRITICAL("UID EXPUNGE of a set that is not a UID set: %s", message_set.to_string().c_str());
  add(message_set.to_parameter());
}

StatusCommand::StatusCommand(const MailboxSpecifier& mailbox, const std::vector<StatusDataType>& data_items)
    : Command("status") {
  if (data_items.empty()) HLOG_CRITICAL("STATUS of %s without data items", mailbox.to_string().c_str());
  add(mailbox.to_parameter());
  auto list = ListParameter::create();
  for (auto item : data_items) list->add(status_data_type_to_parameter(item));
  add(std::move(list));
}

StoreCommand::StoreCommand(const MessageSet& message_set, const std::vector<std::shared_ptr<Flag>>& flag_list,
                           StoreCommandOption options)
    : Command(message_set.get_is_uid() ? "uid store" : "store") {
  add(message_set.to_parameter());
  // REMOVE_FLAGS is 0 and cannot be tested for, so removal is the absence of ADD_FLAGS: ADD_FLAGS
  // | SILENT (3) gives "+flags.silent", SILENT alone (2) gives "-flags.silent".
  std::string item = has_option(options, StoreCommandOption::ADD_FLAGS) ? "+flags" : "-flags";
  if (has_option(options, StoreCommandOption::SILENT)) item += ".silent";
  add(AtomParameter::create(std::move(item)));
  auto list = ListParameter::create();
  for (const auto& flag : flag_list) {
    // A value that is no flag word must not reach the line bare, where its blanks and parentheses
    // would change the command; it goes quoted, and one that needs a literal is left out.
    try {
      list->add(flag->to_parameter());
    } catch (const Glib::Error& err) {
      // Errors that is_error() recognises cost just the one flag; others leave the constructor,
      // and no command is made.
      if (!is_error(err)) throw;
      HLOG_MESSAGE("Unable to store flag \"%s\": %s", flag->get_value().c_str(), err.what().c_str());
    }
  }
  add(std::move(list));
}

}  // namespace Mirel::Imap
