#pragma once
// The stored saved searches: one row per search (name and operator) in "SavedSearchDBTable" and one
// row per condition in the table of its kind. It lives beside the search conditions, which it builds
// when it reads. Adding and removing a search are each one all-or-nothing step: a failure part-way
// leaves the database as it was.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "photos/db/database-table.h"
#include "photos/db/row-id.h"
#include "photos/media/search-condition.h"

class SavedSearchDBTable;
using SavedSearchID = RowID<SavedSearchDBTable>;

struct SavedSearchRow {
  SavedSearchID search_id;
  std::string name;
  SearchOperator search_operator = SearchOperator::ANY;
  // None for a row read by get_row.
  std::optional<std::vector<SearchCondition::Ptr>> conditions;
};

class SavedSearchDBTable : public DatabaseTable {
 public:
  // The first call creates the seven tables and their indexes.
  static std::shared_ptr<SavedSearchDBTable> get_instance();

  // All raise DatabaseError. A name that is stored already fails with LIMIT and writes nothing.
  SavedSearchRow add(const std::string& name, SearchOperator search_operator,
                     const std::vector<SearchCondition::Ptr>& conditions);
  // Writes the row again under an id the database chooses; the row's own id is left as it was.
  SavedSearchID create_from_row(const SavedSearchRow& row);
  void remove(SavedSearchID search_id);
  std::optional<SavedSearchRow> get_row(SavedSearchID search_id);
  // Each search's conditions grouped by kind: text, media type, flag, modification, rating, date. A
  // stored value this program does not know skips its condition (or, for the operator, its search),
  // with a warning naming the search.
  std::vector<SavedSearchRow> get_all_rows();
  void rename(SavedSearchID search_id, const std::string& new_name);

  // The six condition tables, in the order conditions are read and removed.
  static const std::vector<std::string>& condition_tables();

 private:
  SavedSearchDBTable() = default;

  SavedSearchID insert(const std::string& method, const std::string& name, SearchOperator search_operator,
                       const std::vector<SearchCondition::Ptr>& conditions);
  void add_condition(SavedSearchID search_id, const SearchCondition& condition);
  std::vector<SearchCondition::Ptr> get_conditions_for_id(SavedSearchID search_id, const std::string& name);
};
