/*
 * Evaluates a saved search against a media item and keeps its name and id in step with the
 * database and SavedSearchTable. rename and reconstitute write to the database first, then update
 * the table, whose signals tell listeners.
 */
#include "photos/media/saved-search.h"

#include "common/log.h"
#include "photos/media/saved-search-table.h"
#include "photos/media/transaction-controller.h"
#include "photos/util/string-utilities.h"

SavedSearch::SavedSearch(SavedSearchRow row) : DataSource(-1), row_(std::move(row)) {
  if (row_.conditions) conditions_ = *row_.conditions;
}

bool SavedSearch::predicate(const MediaSource& source) const {
  SearchOperator op = row_.search_operator;
  // ALL and NONE start true and ANY starts false. For outcomes false then true, ANY ends true,
  // while ALL and NONE end false.
  bool result = op != SearchOperator::ANY;
  for (const auto& condition : conditions_) {
    bool outcome = condition->predicate(source);
    switch (op) {
      case SearchOperator::ALL:
        result = result && outcome;
        break;
      case SearchOperator::ANY:
        result = result || outcome;
        break;
      case SearchOperator::NONE:
        result = result && !outcome;
        break;
    }
  }
  return result;
}

int SavedSearch::compare_names(const SavedSearch& a, const SavedSearch& b) {
  return string_collated_compare(a.get_name(), b.get_name());
}

bool SavedSearch::rename(const std::string& new_name) {
  auto table = SavedSearchTable::get_instance();
  if (new_name.empty() || table->exists(new_name)) return false;
  try {
    SavedSearchDBTable::get_instance()->rename(row_.search_id, new_name);
  } catch (const Glib::Error& error) {
    TransactionController::report_error(error);
    return false;
  }
  auto self = std::static_pointer_cast<SavedSearch>(shared_from_this());
  // The table must drop the search while row_.name is still the old key; otherwise the old entry
  // would stay. Listeners hear a removal, then an addition.
  table->remove_from_map(self);
  row_.name = new_name;
  table->add_to_map(self);
  return true;
}

void SavedSearch::reconstitute() {
  try {
    // On an error the old id stays and the table is not touched.
    row_.search_id = SavedSearchDBTable::get_instance()->create_from_row(row_);
  } catch (const Glib::Error& error) {
    TransactionController::report_error(error);
    return;
  }
  SavedSearchTable::get_instance()->add_to_map(std::static_pointer_cast<SavedSearch>(shared_from_this()));
  HLOG_DEBUG("Reconstituted %s", to_string().c_str());
}
