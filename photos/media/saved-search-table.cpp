/*
 * Keeps the process's saved searches in a map keyed by name, in step with the database. create and
 * remove change the database first and the map only once that succeeded, so a failed write
 * announces nothing. add_to_map and remove_from_map are the points where the map changes and the
 * signals fire; SavedSearch calls them too when it is renamed or restored.
 */
#include "photos/media/saved-search-table.h"

#include <climits>

#include "common/printf.h"
#include "photos/media/transaction-controller.h"

namespace {
std::shared_ptr<SavedSearchTable>& instance() {
  static std::shared_ptr<SavedSearchTable> table;
  return table;
}
}  // namespace

std::shared_ptr<SavedSearchTable> SavedSearchTable::get_instance() {
  if (instance()) return instance();
  // Set before loading so that the loop can fill it. The signals emitted meanwhile precede the
  // return of the table to its first caller, who finds the loaded searches through get_all.
  instance().reset(new SavedSearchTable());
  try {
    for (auto& row : SavedSearchDBTable::get_instance()->get_all_rows())
      instance()->add_to_map(SavedSearch::create(std::move(row)));
  } catch (const Glib::Error& error) {
    TransactionController::report_error(error);
  }
  return instance();
}

void SavedSearchTable::internal_reset() { instance().reset(); }

std::shared_ptr<SavedSearch> SavedSearchTable::create(const std::string& name, SearchOperator search_operator,
                                                      const std::vector<SearchCondition::Ptr>& conditions) {
  // A taken name is the user's slip, not a broken library: refused, and nothing is written.
  if (exists(name))
    throw DatabaseError::domain().make(
        DatabaseError::LIMIT, Halcyra::format("A saved search named \"%s\" exists already", name.c_str()));
  SavedSearchRow row;
  try {
    row = SavedSearchDBTable::get_instance()->add(name, search_operator, conditions);
  } catch (const Glib::Error& error) {
    // The name may belong to a stored search this program could not read.
    if (DatabaseError::domain().matches(error, DatabaseError::LIMIT)) throw;
    TransactionController::report_error(error);
    return nullptr;
  }
  auto search = SavedSearch::create(std::move(row));
  add_to_map(search);
  return search;
}

void SavedSearchTable::remove(const std::shared_ptr<SavedSearch>& search) {
  if (!search) return;
  try {
    SavedSearchDBTable::get_instance()->remove(search->get_saved_search_id());
  } catch (const Glib::Error& error) {
    TransactionController::report_error(error);
    return;
  }
  remove_from_map(search);
}

// With "Smart Album 1" and "Smart Album 3" taken it returns "Smart Album 2". The name is not
// reserved: until a search is created with it, a second call returns the same one.
std::string SavedSearchTable::generate_unique_name() const {
  for (int n = 1; n < INT_MAX; ++n) {
    std::string name = Halcyra::format("%s %d", "Smart Album", n);
    if (!exists(name)) return name;
  }
  return "";
}

// Ordered byte-wise by name, as the map sorts its keys, not by the collation of compare_names.
std::vector<std::shared_ptr<SavedSearch>> SavedSearchTable::get_all() const {
  std::vector<std::shared_ptr<SavedSearch>> all;
  for (const auto& [name, search] : map_) all.push_back(search);
  return all;
}

void SavedSearchTable::add_to_map(const std::shared_ptr<SavedSearch>& search) {
  map_[search->get_name()] = search;
  search_added_.emit(search);
}

// Erases by the search's current name, so it must run before that name changes. Handlers run after
// the erase and no longer find the search in the table.
void SavedSearchTable::remove_from_map(const std::shared_ptr<SavedSearch>& search) {
  map_.erase(search->get_name());
  search_removed_.emit(search);
}
