#pragma once
// What the composer needs to reply to or forward an email: the new subject, the recipients with
// the user's own addresses taken out, the References header and the quoted original. The quoting
// functions give HTML fragments for the composer's editor. Nothing here raises.
#include <memory>
#include <optional>
#include <string>

#include "mail/engine/rfc822/rfc822-mailbox-addresses.h"
#include "mail/engine/rfc822/rfc822-quoted-email.h"
#include "mail/engine/rfc822/rfc822-text-format.h"

namespace Mirel::RFC822::Utils {

using AddressList = MailboxAddresses::List;

std::string create_subject_for_reply(const QuotedEmail& email);
std::string create_subject_for_forward(const QuotedEmail& email);
// Whether one of the user's addresses is in the email's From list.
bool email_is_from_sender(const QuotedEmail& email, const AddressList* sender_addresses);
// Removes every copy of the address; without `empty_ok` the list's last element stays.
void remove_address(AddressList& addresses, const MailboxAddress& address, bool empty_ok);
std::shared_ptr<MailboxAddresses> create_to_addresses_for_reply(const QuotedEmail& email,
                                                                const AddressList* sender_addresses);
std::shared_ptr<MailboxAddresses> create_cc_addresses_for_reply_all(const QuotedEmail& email,
                                                                    const AddressList* sender_addresses);
std::shared_ptr<MailboxAddresses> merge_addresses(const MailboxAddresses* first,
                                                  const MailboxAddresses* second);
std::shared_ptr<MailboxAddresses> remove_addresses(const MailboxAddresses* from,
                                                   const MailboxAddresses* remove);
// The source's References, its In-Reply-To ids not yet among them, then its own Message-ID.
std::string reply_references(const QuotedEmail& source);
std::string email_addresses_for_reply(const MailboxAddresses* addresses, TextFormat format);
// The selected text (or the whole body), in a cite block quote when asked.
std::string quote_body(const QuotedEmail& email, const std::optional<std::string>& quote, bool use_quotes,
                       TextFormat format);
std::string quote_email_for_reply(const QuotedEmail& email, const std::optional<std::string>& quote,
                                  TextFormat format);
std::string quote_email_for_forward(const QuotedEmail& email, const std::optional<std::string>& quote,
                                    TextFormat format);

}  // namespace Mirel::RFC822::Utils
