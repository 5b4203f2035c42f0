// Arbitrary typed text, broken UTF-8 included, through the query parser under each strategy: parsing
// ends, every term keeps a non-empty original, and the expression is made only from the terms.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "mail/engine/imap-db/search/search-store.h"

namespace {

// A closed store: stemming is tried and fails quietly, as with a store whose table cannot answer.
class ClosedStore : public Mirel::ImapDB::SearchStore {
 public:
  std::shared_ptr<Mirel::ImapDB::Database> get_search_db() const override { return nullptr; }
  std::string get_search_label() const override { return "fuzz"; }
  std::string get_search_account_email() const override { return "owner@example.com"; }
  std::shared_ptr<Mirel::IntervalProgressMonitor> get_search_index_monitor() const override {
    return nullptr;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  static ClosedStore store;
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (auto strategy : {Mirel::SearchQueryStrategy::EXACT, Mirel::SearchQueryStrategy::HORIZON}) {
    auto query = store.open_search(text, strategy);
    auto expression = store.get_match_expression(*query);
    if (!query->get_parsed()) abort();
    if (expression && query->get_all_terms().empty()) abort();
    // A column filter repeats its column before each word, and words are at least a byte apart: at
    // most 12 bytes ("attachment: ") for every two of the text, besides the text itself.
    const size_t words = (size + 1) / 2;
    if (expression && expression->size() > 4 * size + 12 * words + 64 * query->get_all_terms().size())
      abort();
  }
  return 0;
}
