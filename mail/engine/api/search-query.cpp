/*
 * Maps search strategies to nicks and back; both directions rest on the one switch in to_string.
 */
#include "mail/engine/api/search-query.h"

namespace Mirel {

std::string to_string(SearchQueryStrategy strategy) {
  switch (strategy) {
    case SearchQueryStrategy::EXACT:
      return "exact";
    case SearchQueryStrategy::CONSERVATIVE:
      return "conservative";
    case SearchQueryStrategy::AGGRESSIVE:
      return "aggressive";
    case SearchQueryStrategy::HORIZON:
      return "horizon";
  }
  // Reached only by a value outside the enumeration.
  return "exact";
}

std::optional<SearchQueryStrategy> search_query_strategy_from_string(const std::string& nick) {
  // The comparison is exact, so "Exact" gives none. A new strategy must join this list, or its
  // nick can't be read back.
  for (auto s : {SearchQueryStrategy::EXACT, SearchQueryStrategy::CONSERVATIVE,
                 SearchQueryStrategy::AGGRESSIVE, SearchQueryStrategy::HORIZON})
    if (to_string(s) == nick) return s;
  return std::nullopt;
}

}  // namespace Mirel
