/*
 * Ranks search hits: compare_to settles the order between two hits, and natural_sort_comparator
 * reaches it once a cast shows that the other identifier is a hit too.
 */
#include "mail/engine/imap-db/search/search-email-identifier.h"

#include "common/printf.h"

namespace Mirel::ImapDB {

SearchEmailIdentifier::SearchEmailIdentifier(int64_t message_id, std::optional<Glib::DateTime> date_received)
    : EmailIdentifier(message_id, nullptr), date_received_(std::move(date_received)) {}

int SearchEmailIdentifier::compare_to(const SearchEmailIdentifier& other) const {
  if (date_received_ && !other.date_received_) return 1;
  if (!date_received_ && other.date_received_) return -1;
  if (date_received_) {
    // Both dates are set here, since the two mixed cases have returned above.
    int cmp = date_received_->compare(*other.date_received_);
    // Equal times decide nothing, so the stable order below breaks the tie, as it does for two
    // undated hits.
    if (cmp != 0) return cmp < 0 ? -1 : 1;
  }
  return stable_sort_comparator(other);
}

int SearchEmailIdentifier::natural_sort_comparator(const Mirel::EmailIdentifier& other) const {
  auto search = dynamic_cast<const SearchEmailIdentifier*>(&other);
  return search ? compare_to(*search) : 1;
}

std::string SearchEmailIdentifier::to_string() const {
  std::string date = date_received_ ? date_received_->format("%FT%H:%M:%S%z").raw() : std::string("null");
  return Halcyra::format("[%lld/null/%s]", static_cast<long long>(get_message_id()), date.c_str());
}

}  // namespace Mirel::ImapDB
