#pragma once
// The ordered set behind a collection and a holding tank: a sorted list that holds the order (and the
// strong references) and a hash set for membership tests. The order is the user comparator's with
// the order of insertion (ordinal) breaking ties, or insertion order alone when there is none.
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "photos/core/alteration.h"
#include "photos/core/data-object.h"
#include "photos/core/sorted-list.h"

class DataSet {
 public:
  using Comparator = std::function<int64_t(const DataObject&, const DataObject&)>;
  // Whether this alteration can change the object's position.
  using ComparatorPredicate = std::function<bool(const DataObject&, const Alteration&)>;

  DataSet();

  // False when the object is already held.
  bool add(const std::shared_ptr<DataObject>& object);
  // True for an empty input; otherwise whether anything was added. Objects already held are skipped.
  bool add_many(const DataObjectList& objects);
  bool remove(const DataObject& object);
  // One pass over the list whatever the number removed; true when anything was removed.
  bool remove_many(const DataObjectList& objects);

  bool contains(const DataObject& object) const { return hash_set_.count(&object) > 0; }
  int get_count() const { return settled().get_count(); }
  const std::shared_ptr<DataObject>& get_at(int index) const { return settled().get_at(index); }
  // Valid until the set next changes.
  const DataObjectList& get_all() const { return settled().get_read_only_view_as_list(); }
  // A binary search by the set's order; -1 when absent.
  int index_of(const DataObject& object) const;

  void set_comparator(Comparator comparator, ComparatorPredicate predicate);
  void reset_comparator();
  // None after a reset.
  const Comparator& get_comparator() const { return user_comparator_; }
  const ComparatorPredicate& get_comparator_predicate() const { return predicate_; }

  // Moves the object to its sorted place unless the predicate says this alteration cannot move it;
  // answers whether it moved.
  bool resort_object(const DataObject& object, const Alteration* alteration);

  // Same members in the same order and ordering; the copy's stored comparator and predicate are the
  // reset defaults.
  std::unique_ptr<DataSet> copy() const;

 private:
  using List = SortedList<std::shared_ptr<DataObject>>;
  static List::Comparator wrap(Comparator user);

  // Where each member sits, so that re-sorting or removing one member needs no scan. Rebuilt on first
  // use after the list changed shape; a re-sort keeps it current over the span it rotated, and an
  // empty slot left by a removal shifts nothing.
  int position_of(const DataObject& object);
  void positions_changed() { positions_valid_ = false; }

  // Single removals leave an empty slot (the reference is dropped at once) that the next access sweeps
  // away: a run of single removals, as a holding tank makes when a frozen collection takes many of
  // its sources back, then costs one pass instead of one per removal.
  const List& settled() const;

  mutable List list_;
  mutable size_t holes_ = 0;
  std::unordered_set<const DataObject*> hash_set_;
  mutable std::unordered_map<const DataObject*, int> positions_;
  mutable bool positions_valid_ = false;
  Comparator user_comparator_;
  ComparatorPredicate predicate_;
  // True once a user comparator is installed; without one no alteration moves an object.
  bool ordered_by_user_ = false;
};
