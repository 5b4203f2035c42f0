#pragma once
// Every saved search of the library, by name, loaded from the database at first use. It creates and
// removes searches, makes default names and announces every search that comes or goes.
//
// One instance per process; the table holds its searches.
#include <sigc++/signal.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "photos/media/saved-search.h"

class SavedSearchTable {
 public:
  // Loaded on the first call; a database error is fatal.
  static std::shared_ptr<SavedSearchTable> get_instance();
  // Test-only: forgets the instance, so the next call loads again.
  static void internal_reset();

  // Raises a DatabaseError of code LIMIT, writing nothing, when the name is taken; any other
  // database error is fatal.
  std::shared_ptr<SavedSearch> create(const std::string& name, SearchOperator search_operator,
                                      const std::vector<SearchCondition::Ptr>& conditions);
  void remove(const std::shared_ptr<SavedSearch>& search);
  // Exact and case-sensitive.
  bool exists(const std::string& name) const { return map_.count(name) > 0; }
  // The first free "Smart Album N"; empty should every number be taken.
  std::string generate_unique_name() const;
  std::vector<std::shared_ptr<SavedSearch>> get_all() const;
  int get_count() const { return static_cast<int>(map_.size()); }

  void add_to_map(const std::shared_ptr<SavedSearch>& search);
  void remove_from_map(const std::shared_ptr<SavedSearch>& search);

  sigc::signal<void(const std::shared_ptr<SavedSearch>&)>& signal_search_added() { return search_added_; }
  sigc::signal<void(const std::shared_ptr<SavedSearch>&)>& signal_search_removed() { return search_removed_; }

 private:
  SavedSearchTable() = default;

  std::map<std::string, std::shared_ptr<SavedSearch>> map_;
  sigc::signal<void(const std::shared_ptr<SavedSearch>&)> search_added_;
  sigc::signal<void(const std::shared_ptr<SavedSearch>&)> search_removed_;
};
