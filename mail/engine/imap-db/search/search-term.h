#pragma once
// One word of a search as the user typed it, as it enters the query, its accepted stem, and the
// full-text patterns that stand for it.
#include <optional>
#include <string>
#include <vector>

#include "mail/engine/common/base-object.h"

namespace Mirel::ImapDB {

class SearchTerm : public BaseObject {
 public:
  // The stem pattern first, then the parsed pattern, each only when given and not empty.
  SearchTerm(std::string original, std::string parsed, std::optional<std::string> stemmed,
             std::optional<std::string> sql_parsed, std::optional<std::string> sql_stemmed)
      : original_(std::move(original)), parsed_(std::move(parsed)), stemmed_(std::move(stemmed)) {
    if (sql_stemmed && !sql_stemmed->empty()) sql_.push_back(std::move(*sql_stemmed));
    if (sql_parsed && !sql_parsed->empty()) sql_.push_back(std::move(*sql_parsed));
  }

  const std::string& get_original() const { return original_; }
  const std::string& get_parsed() const { return parsed_; }
  const std::optional<std::string>& get_stemmed() const { return stemmed_; }
  const std::vector<std::string>& get_sql() const { return sql_; }
  // A quoted word, searched as it stands.
  bool is_exact() const { return !parsed_.empty() && parsed_[0] == '"' && !stemmed_; }

 private:
  std::string original_;
  std::string parsed_;
  std::optional<std::string> stemmed_;
  std::vector<std::string> sql_;
};

}  // namespace Mirel::ImapDB
