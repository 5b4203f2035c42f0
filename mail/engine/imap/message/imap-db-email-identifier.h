#pragma once
// The local store's identity of a message: the id of its message row and, when known, its UID in the
// folder it was listed from. The IMAP layer makes row-less ones from a UID alone (row id -1), so the type
// lives here, below the store; equality, hash and stable order follow the row id only, so every
// row-less identifier is equal to the others.
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "mail/engine/api/email-identifier.h"
#include "mail/engine/imap/message/uid.h"

namespace Mirel {
class Email;
}

namespace Mirel::ImapDB {

class EmailIdentifier : public Mirel::EmailIdentifier {
 public:
  static constexpr int64_t NO_MESSAGE_ID = -1;

  // `message_id` must be a real row id.
  static std::shared_ptr<EmailIdentifier> create(int64_t message_id, std::shared_ptr<Imap::UID> uid);
  static std::shared_ptr<EmailIdentifier> create_no_message_id(std::shared_ptr<Imap::UID> uid);

  int64_t get_message_id() const { return message_id_; }
  const std::shared_ptr<Imap::UID>& get_uid() const { return uid_; }
  // Present and in the valid range.
  bool has_uid() const { return uid_ && uid_->is_valid(); }

  // By UID: 1 for another kind or when this one has none, -1 when only the other lacks one.
  int natural_sort_comparator(const Mirel::EmailIdentifier& other) const override;
  // By row id, as the unique's decimal orders it.
  int stable_sort_comparator(const Mirel::EmailIdentifier& other) const override;
  // "[%s/%s]": the row id and the UID, or "null" without one.
  std::string to_string() const override;

  // The UIDs of `ids` (those without one left out), each once.
  static std::set<std::shared_ptr<Imap::UID>,
                  bool (*)(const std::shared_ptr<Imap::UID>&, const std::shared_ptr<Imap::UID>&)>
  to_uids(const std::vector<std::shared_ptr<EmailIdentifier>>& ids);
  // By the UIDs of two emails' identifiers (of this kind); one without a UID sorts after.
  static int compare_email_uid_ascending(const Email& a, const Email& b);

  EmailIdentifier(int64_t message_id, std::shared_ptr<Imap::UID> uid);

 private:
  int64_t message_id_;
  std::shared_ptr<Imap::UID> uid_;
};

}  // namespace Mirel::ImapDB
