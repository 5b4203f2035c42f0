/*
 * Decodes one LIST or XLIST line into a mailbox, a delimiter and a set of attributes, reading them
 * by position. In `* LIST (\Marked) "/" Work` parameter 1 is the command, 2 the attributes, 3 the
 * delimiter and 4 the name. The attributes must be read before the mailbox, since they can decide
 * that it is the inbox.
 */
#include "mail/engine/imap/response/mailbox-information.h"

#include "common/log.h"
#include "common/printf.h"
#include "mail/engine/imap/api/imap-error.h"
#include "mail/engine/imap/parameter/list-parameter.h"
#include "mail/engine/imap/parameter/mailbox-parameter.h"
#include "mail/engine/imap/parameter/string-parameter.h"
#include "mail/engine/imap/response/server-data.h"

namespace Mirel::Imap {

std::shared_ptr<MailboxInformation> MailboxInformation::decode(const ServerData& server_data,
                                                               bool canonical_inbox) {
  auto cmd = server_data.get_as_string(1);
  if (!cmd->equals_ci("list") && !cmd->equals_ci("xlist"))
    throw_error(Error::PARSE_ERROR,
                Halcyra::format("Not LIST or XLIST data: %s", server_data.to_string().c_str()));

  auto attrs_list = server_data.get_as_list(2);
  std::vector<std::shared_ptr<MailboxAttribute>> attrs;
  for (const auto& param : attrs_list->get_all()) {
    auto stringp = std::dynamic_pointer_cast<StringParameter>(param);
    if (!stringp) {
      HLOG_DEBUG("Bad list attribute \"%s\": Attribute not a string value", param->to_string().c_str());
      continue;
    }
    attrs.push_back(MailboxAttribute::create(stringp->get_ascii()));
  }
  auto attributes = MailboxAttributes::create(attrs);

  std::optional<std::string> delim;
  // NIL comes back as null and an empty string is filtered out, so both leave `delim` unset.
  if (auto delim_param = server_data.get_as_nullable_string(3); delim_param && !delim_param->is_empty())
    delim = delim_param->get_ascii();

  // Read even when \Inbox decides the mailbox below, so a line without a usable name fails in
  // either case.
  auto mailbox_param = MailboxParameter::create_from_string_parameter(*server_data.get_as_string(4));
  auto mailbox = canonical_inbox && attributes->contains(*MailboxAttribute::get_SPECIAL_FOLDER_INBOX())
                     ? MailboxSpecifier::get_inbox()
                     : MailboxSpecifier::create_from_parameter(*mailbox_param);
  return create(std::move(mailbox), std::move(delim), std::move(attributes));
}

std::string MailboxInformation::to_string() const {
  return Halcyra::format("%s/%s", mailbox_->to_string().c_str(), attrs_->to_string().c_str());
}

}  // namespace Mirel::Imap
