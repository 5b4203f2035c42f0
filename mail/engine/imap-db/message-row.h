#pragma once
// One row of the message table in memory: the values of the field groups its mask names, in the text
// forms the table stores them in, with the conversions to and from the engine's email record.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "mail/engine/api/email-field.h"
#include "mail/engine/rfc822/rfc822-mailbox-addresses.h"

namespace Mirel {
class Email;
namespace Memory {
class Buffer;
}
namespace Db {
class Result;
}
namespace Imap {
class EmailFlags;
class EmailProperties;
}  // namespace Imap
}  // namespace Mirel

namespace Mirel::ImapDB {

class EmailIdentifier;

class MessageRow {
 public:
  using Text = std::optional<std::string>;
  using BufferRef = std::shared_ptr<const Memory::Buffer>;

  static std::shared_ptr<MessageRow> create() { return std::make_shared<MessageRow>(); }
  // The MessageTable columns that create_from_result() reads for `requested_fields`, in its order:
  // "id, fields" and then each requested group's.
  static std::string select_columns(EmailField requested_fields);
  // Reads the groups both asked for and stored in the row's "fields" column, by position, from a
  // result whose columns start with select_columns(requested_fields); the first column that cannot
  // be read raises its error.
  static std::shared_ptr<MessageRow> create_from_result(EmailField requested_fields,
                                                        const Db::Result& result);
  static std::shared_ptr<MessageRow> create_from_email(const Email& email);

  // Every group present in the email replaces the row's values of that group and joins the mask.
  void merge_from_remote(const Email& email);
  // Raises the parse error of a stored date.
  std::shared_ptr<Email> to_email(std::shared_ptr<EmailIdentifier> id) const;

  // None without stored flags.
  std::shared_ptr<Imap::EmailFlags> get_generic_email_flags() const;
  // None without a usable internal date and size.
  std::shared_ptr<Imap::EmailProperties> get_imap_email_properties() const;

  // The stored form of an address list: the header forms joined by ", "; none for none or empty.
  static Text flatten_addresses(const std::shared_ptr<RFC822::MailboxAddresses>& addrs);
  static std::shared_ptr<RFC822::MailboxAddresses> unflatten_addresses(const Text& text);

  int64_t id = -1;
  EmailField fields = EmailField::NONE;
  Text date;
  int64_t date_time_t = -1;
  Text from, sender, reply_to;
  Text to, cc, bcc;
  Text message_id, in_reply_to, references;
  Text subject;
  BufferRef header, body;
  Text preview;
  Text email_flags;
  Text internaldate;
  int64_t internaldate_time_t = -1;
  int64_t rfc822_size = -1;
};

}  // namespace Mirel::ImapDB
