#pragma once
// One search as the user typed it, and how loosely its words may match. Accounts make it; the local
// store's kind turns it into search terms and holds the limits of each strategy.
#include <optional>
#include <string>

#include "mail/engine/common/base-object.h"

namespace Mirel {

// From no widening of a word to its stem (EXACT) to ever looser limits.
enum class SearchQueryStrategy { EXACT = 0, CONSERVATIVE = 1, AGGRESSIVE = 2, HORIZON = 3 };
// "exact", "conservative", "aggressive", "horizon".
std::string to_string(SearchQueryStrategy strategy);
std::optional<SearchQueryStrategy> search_query_strategy_from_string(const std::string& nick);

class SearchQuery : public BaseObject {
 public:
  virtual ~SearchQuery() = default;

  const std::string& get_raw() const { return raw_; }
  SearchQueryStrategy get_strategy() const { return strategy_; }

 protected:
  SearchQuery(std::string raw, SearchQueryStrategy strategy) : raw_(std::move(raw)), strategy_(strategy) {}

 private:
  const std::string raw_;
  const SearchQueryStrategy strategy_;
};

}  // namespace Mirel
