/*
 * Pairs a sorted list, which owns the members, with a hash set that answers membership, and keeps
 * a lazily built position map for changes to one member. Both containers must hold the same
 * objects. Single removals leave empty slots, so whatever reads or reorders the list goes through
 * settled() first, and changes that shift entries invalidate the map.
 */
#include "photos/core/data-set.h"

#include <algorithm>

#include "photos/core/detail/check.h"

namespace {
// A handle that compares like the object without owning it, for searches by reference.
std::shared_ptr<DataObject> non_owning(const DataObject& object) {
  // Shares no ownership, so the handle must not be kept beyond the search.
  return std::shared_ptr<DataObject>(std::shared_ptr<DataObject>(), const_cast<DataObject*>(&object));
}
}  // namespace

DataSet::List::Comparator DataSet::wrap(Comparator user) {
  // Captures the user comparator by value: copies of the list keep ordering after this set is gone.
  return [user = std::move(user)](const std::shared_ptr<DataObject>& a,
                                  const std::shared_ptr<DataObject>& b) -> int64_t {
    // Lets a search recognise the object itself before ordinals are compared.
    if (a.get() == b.get()) return 0;
    if (user) {
      int64_t result = user(*a, *b);
      if (result != 0) return result;
    }
    int64_t oa = a->internal_get_ordinal();
    int64_t ob = b->internal_get_ordinal();
    // Two different members must never tie. With equal user keys, ordinals 3 and 8 give -1, so the
    // earlier one comes first.
    CORE_ASSERT_MSG(oa != ob, "assertion failed: (result != 0)");
    return oa < ob ? -1 : 1;
  };
}

DataSet::DataSet() : list_(wrap(nullptr)) {}

const DataSet::List& DataSet::settled() const {
  if (holes_ > 0) {
    // The comparator dereferences its arguments, so no empty slot may remain when the list is
    // sorted or searched.
    list_.remove_if([](const std::shared_ptr<DataObject>& x) { return x == nullptr; });
    holes_ = 0;
    positions_valid_ = false;
  }
  return list_;
}

bool DataSet::add(const std::shared_ptr<DataObject>& object) {
  if (hash_set_.count(object.get())) return false;
  settled();
  list_.add(object);
  hash_set_.insert(object.get());
  positions_changed();
  return true;
}

bool DataSet::add_many(const DataObjectList& objects) {
  if (objects.empty()) return true;
  DataObjectList fresh;
  fresh.reserve(objects.size());
  for (const auto& object : objects)
    if (hash_set_.insert(object.get()).second) fresh.push_back(object);
  if (fresh.empty()) return false;
  settled();
  list_.add_list(fresh);
  positions_changed();
  return true;
}

bool DataSet::remove(const DataObject& object) {
  if (hash_set_.erase(&object) == 0) return false;
  // Looked up before the slot is emptied, since the map is built from the list. Other positions
  // stay true until the sweep: removing index 1 of five leaves the rest at 0, 2, 3 and 4.
  int index = position_of(object);
  CORE_ASSERT(index >= 0 && list_.get_at(index).get() == &object);
  list_.release_at(index);
  positions_.erase(&object);
  ++holes_;
  return true;
}

bool DataSet::remove_many(const DataObjectList& objects) {
  std::unordered_set<const DataObject*> doomed;
  doomed.reserve(objects.size());
  for (const auto& object : objects)
    if (hash_set_.erase(object.get())) doomed.insert(object.get());
  if (doomed.empty()) return false;
  settled();
  size_t removed =
      list_.remove_if([&](const std::shared_ptr<DataObject>& x) { return doomed.count(x.get()) > 0; });
  // A difference would mean that the list and the hash set no longer hold the same members.
  CORE_ASSERT(removed == doomed.size());
  positions_changed();
  return true;
}

// Compares by current keys, so an altered member must be re-sorted before it is looked up here.
int DataSet::index_of(const DataObject& object) const { return settled().index_of(non_owning(object)); }

void DataSet::set_comparator(Comparator comparator, ComparatorPredicate predicate) {
  user_comparator_ = comparator;
  predicate_ = std::move(predicate);
  ordered_by_user_ = true;
  settled();
  list_.resort(wrap(std::move(comparator)));
  positions_changed();
}

void DataSet::reset_comparator() {
  user_comparator_ = nullptr;
  predicate_ = nullptr;
  ordered_by_user_ = false;
  settled();
  list_.resort(wrap(nullptr));
  positions_changed();
}

bool DataSet::resort_object(const DataObject& object, const Alteration* alteration) {
  // A null alteration skips both shortcuts and always re-sorts.
  if (alteration) {
    if (!ordered_by_user_) return false;
    if (predicate_ && !predicate_(object, *alteration)) return false;
  }
  settled();
  // A binary search could miss the object, because its key may have changed while it still sits in
  // its old place.
  int index = position_of(object);
  CORE_ASSERT(index >= 0);
  int now = index;
  bool moved = list_.resort_at(index, &now);
  // Only the span between old and new place shifted: a move from 5 to 2 rewrites entries 2 to 5.
  for (int i = std::min(index, now); i <= std::max(index, now); ++i) positions_[list_.get_at(i).get()] = i;
  return moved;
}

int DataSet::position_of(const DataObject& object) {
  if (positions_valid_) {
    auto it = positions_.find(&object);
    if (it != positions_.end()) return it->second;
    return -1;
  }
  positions_.clear();
  positions_.reserve(static_cast<size_t>(list_.get_count()));
  for (int i = 0; i < list_.get_count(); ++i)
    if (const auto& x = list_.get_at(i)) positions_[x.get()] = i;
  positions_valid_ = true;
  auto it = positions_.find(&object);
  return it != positions_.end() ? it->second : -1;
}

std::unique_ptr<DataSet> DataSet::copy() const {
  auto other = std::make_unique<DataSet>();
  // The objects themselves are shared, not cloned; the copy builds its own position map when it
  // first needs one.
  other->list_ = settled().copy();
  other->hash_set_ = hash_set_;
  return other;
}
