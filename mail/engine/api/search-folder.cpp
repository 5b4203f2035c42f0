/*
 * Checks the parts of a search folder when it is built, and stores its current query.
 */
#include "mail/engine/api/search-folder.h"

#include <stdexcept>

#include "mail/engine/api/account.h"
#include "mail/engine/api/detail/notify-property.h"

namespace Mirel {

SearchFolder::SearchFolder(const std::shared_ptr<Account>& account,
                           std::shared_ptr<FolderProperties> properties, std::shared_ptr<FolderPath> path)
    : account_(account), properties_(std::move(properties)), path_(std::move(path)) {
  // Tests the members properties_ and path_, because the parameters of those names were moved from
  // above and are null by now.
  if (!account || !properties_ || !path_)
    throw std::invalid_argument("a search folder needs an account, properties and a path");
}

void SearchFolder::set_search_query(std::shared_ptr<SearchQuery> query) {
  detail::set_and_notify(search_query_, std::move(query));
}

}  // namespace Mirel
