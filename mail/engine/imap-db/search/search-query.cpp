/*
 * Turns the strategy into stemming limits and files each term twice, in one list of all terms and
 * under its field.
 */
#include "mail/engine/imap-db/search/search-query.h"

namespace Mirel::ImapDB {

SearchQuery::SearchQuery(const SearchStore* owner, std::string raw, SearchQueryStrategy strategy)
    : Mirel::SearchQuery(std::move(raw), strategy), owner_(owner) {
  switch (strategy) {
    case SearchQueryStrategy::EXACT:
      // EXACT changes no limit, so the members keep their initial values.
      break;
    case SearchQueryStrategy::CONSERVATIVE:
      allow_stemming_ = true;
      min_term_length_for_stemming_ = 6;
      max_difference_term_stem_lengths_ = 2;
      max_difference_match_stem_lengths_ = 2;
      break;
    case SearchQueryStrategy::AGGRESSIVE:
      allow_stemming_ = true;
      min_term_length_for_stemming_ = 4;
      max_difference_term_stem_lengths_ = 4;
      max_difference_match_stem_lengths_ = 3;
      break;
    case SearchQueryStrategy::HORIZON:
      allow_stemming_ = true;
      // A minimum of 0 and differences of INT_MAX put no bound on lengths.
      min_term_length_for_stemming_ = 0;
      max_difference_term_stem_lengths_ = INT_MAX;
      max_difference_match_stem_lengths_ = INT_MAX;
      break;
  }
}

void SearchQuery::add_search_term(Field field, std::shared_ptr<SearchTerm> term) {
  // Copies the pointer before the next line moves it, so both containers share one term.
  all_terms_.push_back(term);
  field_map_[std::move(field)].push_back(std::move(term));
}

std::vector<SearchQuery::Field> SearchQuery::get_fields() const {
  std::vector<Field> fields;
  for (const auto& [field, terms] : field_map_) fields.push_back(field);
  return fields;
}

const SearchQuery::TermList* SearchQuery::get_search_terms(const Field& field) const {
  auto it = field_map_.find(field);
  // Points into field_map_, so it must not outlive the query; null means the field has no terms.
  return it == field_map_.end() ? nullptr : &it->second;
}

}  // namespace Mirel::ImapDB
