#pragma once
// The local store's search: the raw text and strategy, the stemming limits of the strategy, and the
// terms the text was parsed into, grouped by the column of "MessageSearchTable" they search (none:
// every column). The store that made it parses it at its first use; the terms do not change after.
#include <climits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mail/engine/api/search-query.h"
#include "mail/engine/imap-db/search/search-term.h"

namespace Mirel::ImapDB {

class SearchStore;

class SearchQuery : public Mirel::SearchQuery {
 public:
  using Field = std::optional<std::string>;
  using TermList = std::vector<std::shared_ptr<SearchTerm>>;

  SearchQuery(const SearchStore* owner, std::string raw, SearchQueryStrategy strategy);

  const SearchStore* get_owner() const { return owner_; }
  bool get_parsed() const { return parsed_; }
  void set_parsed(bool parsed) { parsed_ = parsed; }
  bool get_allow_stemming() const { return allow_stemming_; }
  int get_min_term_length_for_stemming() const { return min_term_length_for_stemming_; }
  int get_max_difference_term_stem_lengths() const { return max_difference_term_stem_lengths_; }
  int get_max_difference_match_stem_lengths() const { return max_difference_match_stem_lengths_; }

  void add_search_term(Field field, std::shared_ptr<SearchTerm> term);
  // The fields that have terms, the all-columns one (none) first.
  std::vector<Field> get_fields() const;
  // The terms of one field, or none.
  const TermList* get_search_terms(const Field& field) const;
  const TermList& get_all_terms() const { return all_terms_; }

 private:
  const SearchStore* owner_;
  bool parsed_ = false;
  bool allow_stemming_ = false;
  int min_term_length_for_stemming_ = INT_MAX;
  int max_difference_term_stem_lengths_ = 0;
  int max_difference_match_stem_lengths_ = 0;
  std::map<Field, TermList> field_map_;
  TermList all_terms_;
};

}  // namespace Mirel::ImapDB
