#pragma once
// One saved search (a smart album): a named operator over a list of conditions, stored in the
// saved-search tables. It holds no members: whether a photo or video belongs to it is decided each
// time by predicate. The process-wide set of saved searches is SavedSearchTable.
#include <memory>
#include <string>
#include <vector>

#include "photos/core/data-source.h"
#include "photos/media/saved-search-db-table.h"

class SavedSearch : public DataSource {
 public:
  explicit SavedSearch(SavedSearchRow row);
  static std::shared_ptr<SavedSearch> create(SavedSearchRow row) {
    return std::make_shared<SavedSearch>(std::move(row));
  }

  std::string get_name() const override { return row_.name; }
  std::string to_string() const override { return "SavedSearch " + row_.name; }
  std::string get_typename() const override { return "saved_search"; }
  int64_t get_instance_id() const override { return row_.search_id.id; }

  SavedSearchID get_saved_search_id() const { return row_.search_id; }
  SearchOperator get_operator() const { return row_.search_operator; }
  const std::vector<SearchCondition::Ptr>& get_conditions() const { return conditions_; }

  // Every condition is evaluated, joined by the operator: with none, ANY matches nothing and ALL and
  // NONE match everything.
  bool predicate(const MediaSource& source) const;
  // By the locale's collation of the names, ties broken byte-wise.
  static int compare_names(const SavedSearch& a, const SavedSearch& b);

  // False for an empty name or one that is taken (its own included).
  bool rename(const std::string& new_name);
  // Writes the search back under a new id and puts it back into the table (the undo of a delete).
  void reconstitute();

 private:
  friend class SavedSearchTable;

  SavedSearchRow row_;
  std::vector<SearchCondition::Ptr> conditions_;
};
