#pragma once
// One mailbox with an optional display name, from header text, an IMAP envelope or the user's
// settings. Immutable. Two addresses are equal when their bare addresses are equal ignoring case.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mail/engine/common/base-object.h"
#include "mail/engine/util/searchable-message-data.h"

namespace Mirel::RFC822 {

class MailboxAddress : public BaseObject, public Mirel::MessageData::SearchableMessageData {
 public:
  // Mailbox and domain are the texts around the first "@" (both empty when there is none or it
  // comes first); the address and the name are kept as given.
  MailboxAddress(std::optional<std::string> name, std::string address);
  static std::shared_ptr<MailboxAddress> create(std::optional<std::string> name, std::string address);
  // From an IMAP envelope: the name may be 8-bit or hold RFC 2047 words broken by blanks, and is
  // decoded to UTF-8.
  static std::shared_ptr<MailboxAddress> create_imap(const std::optional<std::string>& name,
                                                     std::optional<std::string> source_route,
                                                     std::string mailbox, std::string domain);

  const std::optional<std::string>& get_name() const { return name_; }
  const std::optional<std::string>& get_source_route() const { return source_route_; }
  const std::string& get_mailbox() const { return mailbox_; }
  const std::string& get_domain() const { return domain_; }
  const std::string& get_address() const { return address_; }

  // Whether the text contains something shaped like an e-mail address anywhere.
  static bool is_valid_address(const std::string& address);
  bool is_valid() const { return is_valid_address(address_); }
  bool is_noreply() const;

  // "Name <address>", or the address alone without a name; the name is not quoted.
  std::string get_full_address() const;
  // "<address>", as SMTP's MAIL FROM and RCPT TO take it.
  std::string get_simple_address() const;
  // The name whenever there is one (even empty); else the domain of a no-reply address, else the
  // mailbox.
  std::string get_short_address() const;
  // For header text: the name is quoted and escaped where RFC 5322 needs it, and the address is
  // to_rfc822_address(); control characters are left out of both.
  std::string to_rfc822_string() const;
  // The address as a header carries it: a local part that is no dot-atom (and not already a quoted
  // string) is quoted and escaped, without control characters.
  std::string to_rfc822_address() const;
  std::string to_string() const { return get_full_address(); }
  std::string to_searchable_string() const override { return get_full_address(); }

  bool equal_to(const MailboxAddress& other) const;
  uint32_t hash() const;

  // Joins the forms `fn` gives with ", "; an empty list gives `empty`.
  static std::string list_to_string(const std::vector<std::shared_ptr<MailboxAddress>>& addrs,
                                    const std::string& empty,
                                    const std::function<std::string(const MailboxAddress&)>& fn);

 private:
  MailboxAddress(std::optional<std::string> name, std::optional<std::string> source_route,
                 std::string mailbox, std::string domain, std::string address);

  std::optional<std::string> name_;
  std::optional<std::string> source_route_;
  std::string mailbox_;
  std::string domain_;
  std::string address_;
};

}  // namespace Mirel::RFC822
