#pragma once
// A search hit: a message row with the time it was received, ordered by that time (messages without
// one sort first, so newest-first lists them last), then by row.
#include <glibmm/datetime.h>

#include <memory>
#include <optional>
#include <vector>

#include "mail/engine/imap/message/imap-db-email-identifier.h"

namespace Mirel::ImapDB {

class SearchEmailIdentifier : public EmailIdentifier {
 public:
  SearchEmailIdentifier(int64_t message_id, std::optional<Glib::DateTime> date_received);
  static std::shared_ptr<SearchEmailIdentifier> create(int64_t message_id,
                                                       std::optional<Glib::DateTime> date_received) {
    return std::make_shared<SearchEmailIdentifier>(message_id, std::move(date_received));
  }

  const std::optional<Glib::DateTime>& get_date_received() const { return date_received_; }

  // Undated before dated, then earlier first, then the stable order.
  virtual int compare_to(const SearchEmailIdentifier& other) const;
  // 1 against any other kind.
  int natural_sort_comparator(const Mirel::EmailIdentifier& other) const override;
  // "[%s/null/%s]": the row id and the date as "%FT%H:%M:%S%z", or "null".
  std::string to_string() const override;

  // Newest first.
  static int compare_descending(const SearchEmailIdentifier& a, const SearchEmailIdentifier& b) {
    return b.compare_to(a);
  }
  struct Descending {
    bool operator()(const std::shared_ptr<SearchEmailIdentifier>& a,
                    const std::shared_ptr<SearchEmailIdentifier>& b) const {
      return compare_descending(*a, *b) < 0;
    }
  };

  // The first element equal to `id`, or none.
  template <class Collection>
  static std::shared_ptr<SearchEmailIdentifier> collection_get_email_identifier(
      const Collection& collection, const Mirel::EmailIdentifier& id) {
    for (const auto& candidate : collection)
      if (candidate->equal_to(id)) return candidate;
    return nullptr;
  }

 private:
  std::optional<Glib::DateTime> date_received_;
};

}  // namespace Mirel::ImapDB
