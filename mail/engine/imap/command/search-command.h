#pragma once
// SEARCH, or UID SEARCH whose answer lists UIDs. The criteria's keys move into the command, which
// leaves the criteria empty. A search with text beyond ASCII names CHARSET UTF-8 (RFC 3501 6.4.4).
#include <memory>

#include "mail/engine/imap/command/command.h"
#include "mail/engine/imap/command/search-criteria.h"

namespace Mirel::Imap {

class SearchCommand : public Command {
 public:
  SearchCommand(SearchCriteria& criteria, bool uid);
  static std::shared_ptr<SearchCommand> create(SearchCriteria& criteria) {
    return std::make_shared<SearchCommand>(criteria, false);
  }
  static std::shared_ptr<SearchCommand> create_uid(SearchCriteria& criteria) {
    return std::make_shared<SearchCommand>(criteria, true);
  }
};

}  // namespace Mirel::Imap
