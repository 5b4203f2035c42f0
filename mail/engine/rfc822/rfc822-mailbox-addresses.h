#pragma once
// The ordered addresses of one From, To, Cc, Bcc or Reply-To header. Immutable; duplicates kept.
// Two lists are equal when they hold the same set of addresses (order and names aside).
#include <gmime/gmime.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "mail/engine/rfc822/rfc822-mailbox-address.h"
#include "mail/engine/rfc822/rfc822.h"
#include "mail/engine/util/abstract-message-data.h"

namespace Mirel::RFC822 {

class MailboxAddresses : public Mirel::MessageData::AbstractMessageData,
                         public Mirel::MessageData::SearchableMessageData,
                         public RFC822::MessageData {
 public:
  using List = std::vector<std::shared_ptr<MailboxAddress>>;

  explicit MailboxAddresses(List addrs = {}) : addrs_(std::move(addrs)) {}
  static std::shared_ptr<MailboxAddresses> create(List addrs = {});
  static std::shared_ptr<MailboxAddresses> create_single(std::shared_ptr<MailboxAddress> addr);
  // Mailboxes in order with their decoded names; groups and anything unparseable are skipped, so
  // broken text gives an empty list.
  static std::shared_ptr<MailboxAddresses> create_from_rfc822_string(const std::string& rfc822);
  // The same list, parsed at the first look inside it: a listing builds thousands of emails whose
  // addresses it never reads.
  static std::shared_ptr<MailboxAddresses> create_from_rfc822_string_when_read(std::string rfc822);
  // Mailboxes and the members of top-level groups, in order; null when none.
  static std::shared_ptr<MailboxAddresses> create_from_gmime(InternetAddressList* list);

  std::shared_ptr<MailboxAddress> get(int index) const { return list().at(static_cast<size_t>(index)); }
  int get_size() const { return static_cast<int>(list().size()); }
  const List& get_all() const { return list(); }
  List::const_iterator begin() const { return list().begin(); }
  List::const_iterator end() const { return list().end(); }

  // Byte-for-byte on the bare address.
  bool contains(const std::string& address) const;
  // Unicode-normalised and case-folded.
  bool contains_normalized(const std::string& address) const;

  std::string to_rfc822_string() const;
  // Full addresses joined with ", ", or "(no addresses)".
  std::string to_string() const override;
  std::string to_searchable_string() const override;

  bool equal_to(const MailboxAddresses& other) const;
  uint32_t hash() const;

 private:
  static List parse(const std::string& rfc822);
  const List& list() const {
    // Decided by a flag fixed at creation: the text itself is let go by the first reader while
    // others may be looking.
    if (unparsed_) std::call_once(parsed_, [this] {
        addrs_ = parse(*text_);
        text_.reset();
      });
    return addrs_;
  }

  // Emails cross threads: the first reader, on whichever thread, parses once for all.
  mutable std::once_flag parsed_;
  bool unparsed_ = false;
  mutable std::optional<std::string> text_;
  mutable List addrs_;
};

}  // namespace Mirel::RFC822
