#include "mail/engine/imap/message/imap-db-email-identifier.h"

#include <string>
#include <typeinfo>

#include "common/log.h"
#include "common/printf.h"
#include "mail/engine/api/email.h"

namespace Mirel::ImapDB {

EmailIdentifier::EmailIdentifier(int64_t message_id, std::shared_ptr<Imap::UID> uid)
    // The decimal row id, as "%lld" writes it; a listing makes thousands of these, and a formatted
    // print costs several times the conversion.
    : Mirel::EmailIdentifier(std::to_string(static_cast<long long>(message_id))),
      message_id_(message_id),
      uid_(std::move(uid)) {}

std::shared_ptr<EmailIdentifier> EmailIdentifier::create(int64_t message_id, std::shared_ptr<Imap::UID> uid) {
  if (message_id == NO_MESSAGE_ID) HLOG_FATAL("assertion failed: (message_id != Db.INVALID_ROWID)");
  return std::make_shared<EmailIdentifier>(message_id, std::move(uid));
}

std::shared_ptr<EmailIdentifier> EmailIdentifier::create_no_message_id(std::shared_ptr<Imap::UID> uid) {
  return std::make_shared<EmailIdentifier>(NO_MESSAGE_ID, std::move(uid));
}

int EmailIdentifier::natural_sort_comparator(const Mirel::EmailIdentifier& o) const {
  // Sorting compares identifiers of this very kind almost always: those need no search of the class
  // hierarchy, which a sort of thousands of emails would run millions of times.
  auto other = typeid(o) == typeid(EmailIdentifier) ? static_cast<const EmailIdentifier*>(&o)
                                                    : dynamic_cast<const EmailIdentifier*>(&o);
  if (!other || !uid_) return 1;
  if (!other->uid_) return -1;
  return uid_->compare_to(*other->uid_);
}

int EmailIdentifier::stable_sort_comparator(const Mirel::EmailIdentifier& o) const {
  // The row ids themselves where both have one; the unique's order agrees with them there.
  if (typeid(o) == typeid(*this)) {
    const auto& other = static_cast<const EmailIdentifier&>(o);
    if (message_id_ >= 0 && other.message_id_ >= 0)
      return message_id_ < other.message_id_ ? -1 : (message_id_ > other.message_id_ ? 1 : 0);
  }
  return Mirel::EmailIdentifier::stable_sort_comparator(o);
}

std::string EmailIdentifier::to_string() const {
  return Halcyra::format("[%lld/%s]", static_cast<long long>(message_id_),
                         uid_ ? uid_->to_string().c_str() : "null");
}

static bool uid_less(const std::shared_ptr<Imap::UID>& a, const std::shared_ptr<Imap::UID>& b) {
  return a->compare_to(*b) < 0;
}

std::set<std::shared_ptr<Imap::UID>,
         bool (*)(const std::shared_ptr<Imap::UID>&, const std::shared_ptr<Imap::UID>&)>
EmailIdentifier::to_uids(const std::vector<std::shared_ptr<EmailIdentifier>>& ids) {
  std::set<std::shared_ptr<Imap::UID>,
           bool (*)(const std::shared_ptr<Imap::UID>&, const std::shared_ptr<Imap::UID>&)>
      uids(&uid_less);
  for (const auto& id : ids)
    if (id && id->uid_) uids.insert(id->uid_);
  return uids;
}

int EmailIdentifier::compare_email_uid_ascending(const Email& a, const Email& b) {
  auto ia = std::dynamic_pointer_cast<EmailIdentifier>(a.get_id());
  auto ib = std::dynamic_pointer_cast<EmailIdentifier>(b.get_id());
  bool ha = ia && ia->uid_, hb = ib && ib->uid_;
  if (!ha && !hb) return 0;
  if (!hb) return -1;
  if (!ha) return 1;
  return ia->uid_->compare_to(*ib->uid_);
}

}  // namespace Mirel::ImapDB
