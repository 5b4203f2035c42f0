#pragma once
// The keys of one search, which the server combines with AND. Calls chain.
#include <memory>

#include "mail/engine/imap/command/search-criterion.h"
#include "mail/engine/imap/parameter/list-parameter.h"

namespace Mirel::Imap {

class SearchCriteria : public ListParameter {
 public:
  explicit SearchCriteria(const std::shared_ptr<SearchCriterion>& first = nullptr);
  static std::shared_ptr<SearchCriteria> create(const std::shared_ptr<SearchCriterion>& first = nullptr) {
    return std::make_shared<SearchCriteria>(first);
  }

  // Replaces every key with `first`.
  SearchCriteria& is_(const SearchCriterion& first);
  SearchCriteria& and_(const SearchCriterion& next);
  SearchCriteria& or_(const SearchCriterion& a, const SearchCriterion& b);
  SearchCriteria& not_(const SearchCriterion& next);

  bool get_requires_utf8() const { return requires_utf8_; }

 private:
  void add_criterion(const SearchCriterion& criterion);
  bool requires_utf8_ = false;
};

}  // namespace Mirel::Imap
