#pragma once
// One decoded LIST or XLIST line: the mailbox, its hierarchy delimiter and its attributes.
#include <memory>
#include <optional>
#include <string>

#include "mail/engine/imap/command/mailbox-specifier.h"
#include "mail/engine/imap/response/mailbox-attributes.h"

namespace Mirel::Imap {

class ServerData;

class MailboxInformation {
 public:
  MailboxInformation(std::shared_ptr<MailboxSpecifier> mailbox, std::optional<std::string> delim,
                     std::shared_ptr<MailboxAttributes> attrs)
      : mailbox_(std::move(mailbox)), delim_(std::move(delim)), attrs_(std::move(attrs)) {}
  static std::shared_ptr<MailboxInformation> create(std::shared_ptr<MailboxSpecifier> mailbox,
                                                    std::optional<std::string> delim,
                                                    std::shared_ptr<MailboxAttributes> attrs) {
    return std::make_shared<MailboxInformation>(std::move(mailbox), std::move(delim), std::move(attrs));
  }

  // PARSE_ERROR "Not LIST or XLIST data: %s" for other lines (LSUB among them); the accessors'
  // TYPE_ERROR for a missing or wrong parameter. An attribute that is not a string is skipped.
  // With `canonical_inbox` a mailbox that carries \Inbox is the shared INBOX, whatever its name.
  static std::shared_ptr<MailboxInformation> decode(const ServerData& server_data, bool canonical_inbox);

  const std::shared_ptr<MailboxSpecifier>& get_mailbox() const { return mailbox_; }
  // None for a flat namespace (NIL or an empty delimiter).
  const std::optional<std::string>& get_delim() const { return delim_; }
  const std::shared_ptr<MailboxAttributes>& get_attrs() const { return attrs_; }

  // The mailbox as a folder path under the IMAP root, split at this line's delimiter; the first
  // component is the canonical INBOX root when it is exactly `inbox_specifier`'s name.
  std::shared_ptr<FolderPath> get_path(const std::shared_ptr<MailboxSpecifier>& inbox_specifier) const {
    return mailbox_->to_folder_path(delim_, inbox_specifier);
  }

  // "name/attributes".
  std::string to_string() const;

 private:
  std::shared_ptr<MailboxSpecifier> mailbox_;
  std::optional<std::string> delim_;
  std::shared_ptr<MailboxAttributes> attrs_;
};

}  // namespace Mirel::Imap
