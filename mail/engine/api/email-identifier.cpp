#include "mail/engine/api/email-identifier.h"

#include <glib.h>
#include <string_view>
#include <typeinfo>

#include "common/printf.h"
#include "mail/engine/api/email.h"

namespace Mirel {

uint32_t EmailIdentifier::hash() const { return unique_ ? g_str_hash(unique_->c_str()) : 0; }

bool EmailIdentifier::equal_to(const EmailIdentifier& other) const {
  return this == &other || unique_ == other.unique_;
}

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Runs of digits by their value, the other bytes as they are: the uniques carry row ids in decimal,
// and row 10 comes after row 9. Digits form one block in the byte order, so a run compared with
// another byte by its first digit keeps the order transitive.
int natural_compare(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (is_digit(a[i]) && is_digit(b[j])) {
      size_t ei = i, ej = j;
      while (ei < a.size() && is_digit(a[ei])) ++ei;
      while (ej < b.size() && is_digit(b[ej])) ++ej;
      size_t si = i, sj = j;
      while (si + 1 < ei && a[si] == '0') ++si;
      while (sj + 1 < ej && b[sj] == '0') ++sj;
      if (ei - si != ej - sj) return ei - si < ej - sj ? -1 : 1;
      if (int cmp = a.substr(si, ei - si).compare(b.substr(sj, ej - sj)); cmp != 0) return cmp < 0 ? -1 : 1;
      i = ei;
      j = ej;
      continue;
    }
    if (a[i] != b[j]) return (unsigned char)a[i] < (unsigned char)b[j] ? -1 : 1;
    ++i;
    ++j;
  }
  if (i < a.size() || j < b.size()) return i < a.size() ? 1 : -1;
  return 0;
}

}  // namespace

int EmailIdentifier::stable_sort_comparator(const EmailIdentifier& other) const {
  if (this == &other) return 0;
  if (!unique_ || !other.unique_) return unique_ ? 1 : (other.unique_ ? -1 : 0);
  if (int cmp = natural_compare(*unique_, *other.unique_); cmp != 0) return cmp;
  // Only leading zeros tell these apart: they are still two.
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
