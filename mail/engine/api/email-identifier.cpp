#include "mail/engine/api/email-identifier.h"

#include <glib.h>
#include <typeinfo>

#include "common/printf.h"
#include "mail/engine/api/email.h"

namespace Mirel {

uint32_t EmailIdentifier::hash() const { return unique_ ? g_str_hash(unique_->c_str()) : 0; }

bool EmailIdentifier::equal_to(const EmailIdentifier& other) const {
  return this == &other || unique_ == other.unique_;
}

int EmailIdentifier::stable_sort_comparator(const EmailIdentifier& other) const {
  if (this == &other) return 0;
  if (!unique_ || !other.unique_) return unique_ ? 1 : (other.unique_ ? -1 : 0);
  int cmp = unique_->compare(*other.unique_);
  return cmp < 0 ? -1 : (cmp > 0 ? 1 : 0);
}

int EmailIdentifier::natural_sort_comparator(const EmailIdentifier&) const {
  g_critical("Type `%s' does not implement abstract method `mirel_email_identifier_natural_sort_comparator'",
             typeid(*this).name());
  return 0;
}

std::string EmailIdentifier::to_string() const {
  return Halcyra::format("[%s]", unique_.value_or("").c_str());
}

namespace {
int identifier_order(const EmailIdentifier& a, const EmailIdentifier& b) {
  int cmp = a.natural_sort_comparator(b);
  return cmp != 0 ? cmp : a.stable_sort_comparator(b);
}
}  // namespace

bool EmailIdentifier::Order::operator()(const std::shared_ptr<EmailIdentifier>& a,
                                        const std::shared_ptr<EmailIdentifier>& b) const {
  return identifier_order(*a, *b) < 0;
}

bool EmailIdentifier::EmailOrder::operator()(const std::shared_ptr<Email>& a,
                                             const std::shared_ptr<Email>& b) const {
  return identifier_order(*a->get_id(), *b->get_id()) < 0;
}

EmailIdentifier::SortedSet EmailIdentifier::sort(const std::vector<std::shared_ptr<EmailIdentifier>>& ids) {
  return SortedSet(ids.begin(), ids.end());
}

EmailIdentifier::SortedEmails EmailIdentifier::sort_emails(
    const std::vector<std::shared_ptr<Email>>& emails) {
  return SortedEmails(emails.begin(), emails.end());
}

}  // namespace Mirel
