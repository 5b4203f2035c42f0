#pragma once
// A value that contributes text to the local full-text search index.
#include <string>

namespace Mirel::MessageData {

class SearchableMessageData {
 public:
  virtual ~SearchableMessageData() = default;
  // The text under which the value is indexed.
  virtual std::string to_searchable_string() const = 0;
};

}  // namespace Mirel::MessageData
