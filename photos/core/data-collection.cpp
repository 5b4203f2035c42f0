/*
 * Keeps members in a DataSet and tells listeners about arrivals, departures, alterations, order
 * and property changes. Adding and removing follow one sequence: links and data set are updated
 * first, then the items signal goes out, then the contents signal, and last each member is told,
 * so handlers meet a settled collection. Chosen members are removed or acted on through markers,
 * selections tied to one collection and usable for one operation. A member's alteration arrives at
 * internal_notify_altered, which re-sorts at once and then either announces it or, while frozen,
 * merges it into a map that thawing flushes.
 */
#include "photos/core/data-collection.h"

#include <optional>

#include "common/connections.h"
#include "photos/core/detail/check.h"
#include "photos/core/detail/ordered-set.h"

// Has two states: live while marked_ holds a set, finished once finish() has emptied it. A
// finished marker keeps its count but no objects, and is_valid() refuses it for another operation.
class DataCollection::MarkerImpl : public Marker {
 public:
  explicit MarkerImpl(std::shared_ptr<DataCollection> owner) : owner_(std::move(owner)) {
    marked_.emplace();
    // Members that leave the collection leave the marker, until an operation freezes it.
    removed_ = owner_->signal_items_removed().connect([this](const DataObjectList& removed) {
      for (const auto& object : removed) marked_->remove(object);
    });
  }

  void mark(const std::shared_ptr<DataObject>& object) override {
    CORE_RETURN_IF_FAIL(object != nullptr);
    CORE_ASSERT(owner_->internal_contains(*object));
    // On a finished marker this does nothing, although the object must still be a member.
    if (marked_) marked_->add(object);
  }

  void unmark(const std::shared_ptr<DataObject>& object) override {
    CORE_RETURN_IF_FAIL(object != nullptr);
    CORE_ASSERT(owner_->internal_contains(*object));
    if (marked_) marked_->remove(object);
  }

  // Answers the new state: true when the object is now marked, false when it was just unmarked or
  // the marker is finished.
  bool toggle(const std::shared_ptr<DataObject>& object) override {
    CORE_RETURN_VAL_IF_FAIL(object != nullptr, false);
    CORE_ASSERT(owner_->internal_contains(*object));
    if (!marked_) return false;
    if (marked_->remove(object)) return false;
    marked_->add(object);
    return true;
  }

  void mark_many(const DataObjectList& objects) override {
    for (const auto& object : objects) mark(object);
  }

  void unmark_many(const DataObjectList& objects) override {
    for (const auto& object : objects) unmark(object);
  }

  void mark_all() override {
    for (const auto& object : owner_->get_all()) mark(object);
  }

  // Stays meaningful after the operation: a marker that finished with three objects still answers
  // 3, while get_all() is then empty.
  int get_count() const override { return marked_ ? static_cast<int>(marked_->size()) : finished_count_; }

  DataObjectList get_all() const override { return marked_ ? marked_->to_vector() : DataObjectList(); }

  bool is_valid(const DataCollection& collection) const {
    return owner_.get() == &collection && marked_.has_value();
  }

  // Must come before finish(): the handler dereferences marked_, which finish() empties. It also
  // stops the operation's own removals from shrinking the set while it is in use.
  void freeze() { removed_.disconnect(); }

  void drop(const std::shared_ptr<DataObject>& object) { marked_->remove(object); }

  // The count is taken before the reset, since the set is gone afterwards.
  void finish() {
    finished_count_ = static_cast<int>(marked_->size());
    marked_.reset();
  }

 private:
  std::shared_ptr<DataCollection> owner_;
  std::optional<PhotosCoreDetail::OrderedSet<std::shared_ptr<DataObject>>> marked_;
  int finished_count_ = 0;
  // Declared last, so it is destroyed first, while the set its handler uses still exists.
  Halcyra::ScopedConnection removed_;
};

DataCollection::DataCollection(std::string name) : name_(std::move(name)) {}

std::shared_ptr<DataCollection> DataCollection::create(std::string name) {
  return std::make_shared<DataCollection>(std::move(name));
}

// Emits no signal and calls no notify_membership_changed; members only lose their link and
// ordinal.
DataCollection::~DataCollection() {
  // Members may outlive the collection; their link to it must not dangle.
  for (const auto& object : dataset_.get_all()) object->internal_clear_membership();
}

std::string DataCollection::to_string() const {
  return Halcyra::format("%s (%d)", name_.c_str(), get_count());
}

bool DataCollection::valid_type(const DataObject&) const { return true; }

// Announced at once even while notifications are frozen, because freezing holds back only what
// internal_notify_altered would send.
void DataCollection::set_comparator(Comparator comparator, ComparatorPredicate predicate) {
  dataset_.set_comparator(std::move(comparator), std::move(predicate));
  notify_ordering_changed();
}

void DataCollection::reset_comparator() {
  dataset_.reset_comparator();
  notify_ordering_changed();
}

const DataObjectList& DataCollection::get_all() const { return dataset_.get_all(); }

int DataCollection::get_count() const { return dataset_.get_count(); }

std::shared_ptr<DataObject> DataCollection::get_at(int index) const {
  CORE_RETURN_VAL_IF_FAIL(index >= 0 && index < dataset_.get_count(), nullptr);
  return dataset_.get_at(index);
}

int DataCollection::index_of(const DataObject& object) const { return dataset_.index_of(object); }

bool DataCollection::internal_contains(const DataObject& object) const {
  if (!dataset_.contains(object)) return false;
  // The data set and the member's own link must agree; code that changes one has to change the
  // other before this is called again.
  CORE_ASSERT(object.get_membership() == this);
  return true;
}

bool DataCollection::contains(const DataObject& object) const { return internal_contains(object); }

bool DataCollection::add(const std::shared_ptr<DataObject>& object) {
  CORE_RETURN_VAL_IF_FAIL(object != nullptr, false);
  if (internal_contains(*object)) {
    HLOG_DEBUG("%s cannot add %s: already present", to_string().c_str(), object->to_string().c_str());
    return false;
  }
  CORE_ASSERT(valid_type(*object));
  // The ordinal must be set before the data set sees the object, because it breaks ties in the
  // sort. The counter never goes back, so with ordinals 0, 1 and 2 given out, removing the last
  // member still makes the next one 3.
  object->internal_set_membership(*this, object_ordinal_++);
  bool added = dataset_.add(object);
  CORE_ASSERT(added);
  // The object is told last, after the collection's listeners, and by then it is sorted in and
  // counted.
  DataObjectList list{object};
  notify_items_added(list);
  notify_contents_altered(&list, nullptr);
  object->notify_membership_changed(this);
  return true;
}

DataObjectList DataCollection::add_many(const DataObjectList& objects, const ProgressMonitor& progress) {
  DataObjectList added;
  added.reserve(objects.size());
  // This pass changes nothing, so a null anywhere in the input leaves the collection as it was.
  for (const auto& object : objects) {
    CORE_RETURN_VAL_IF_FAIL(object != nullptr, DataObjectList());
    if (internal_contains(*object)) {
      HLOG_DEBUG("%s cannot add %s: already present", to_string().c_str(), object->to_string().c_str());
      continue;
    }
    added.push_back(object);
  }
  // No signal goes out when there is nothing new.
  if (added.empty()) return added;

  // Listed twice in the input: the second sight is a member by then.
  DataObjectList unique;
  unique.reserve(added.size());
  for (const auto& object : added) {
    // Checks the link and not the data set, which receives the objects only after this loop. For
    // A, A, B given to an empty collection, A gets ordinal 0, the second A is skipped and B gets
    // 1.
    if (object->get_membership() == this) {
      HLOG_DEBUG("%s cannot add %s: already present", to_string().c_str(), object->to_string().c_str());
      continue;
    }
    CORE_ASSERT(valid_type(*object));
    object->internal_set_membership(*this, object_ordinal_++);
    unique.push_back(object);
    // Reports a zero-based position against the size before duplicates are dropped, so A, A, B
    // reports 0 of 3 and 1 of 3. The answer is ignored; an add cannot be stopped midway.
    if (progress) progress(unique.size() - 1, added.size(), true);
  }
  bool ok = dataset_.add_many(unique);
  CORE_ASSERT(ok);
  notify_items_added(unique);
  notify_contents_altered(&unique, nullptr);
  for (const auto& object : unique) object->notify_membership_changed(this);
  return unique;
}

// The list must not be the data set's own view, since remove_many changes that while this still
// reads the members. Links are cleared before callers emit anything, so a handler finds the
// objects free to join another collection.
void DataCollection::detach(const DataObjectList& members) {
  if (members.empty()) return;
  bool removed = dataset_.remove_many(members);
  CORE_ASSERT(removed);
  for (const auto& object : members) object->internal_clear_membership();
}

DataCollection::MarkerImpl& DataCollection::valid_marker(Marker& marker) {
  auto* impl = dynamic_cast<MarkerImpl*>(&marker);
  // Refuses a marker of another class, one started by another collection and one already finished.
  CORE_ASSERT_MSG(impl && impl->is_valid(*this), "assertion failed: (marker.is_valid (this))");
  return *impl;
}

void DataCollection::remove_marked(Marker& marker) {
  MarkerImpl& impl = valid_marker(marker);
  // Without this, notify_items_removed would empty the marker through its own handler and the
  // final count would be 0.
  impl.freeze();
  DataObjectList removed;
  DataObjectList unknown;
  for (const auto& object : impl.get_all()) {
    if (internal_contains(*object)) {
      removed.push_back(object);
    } else {
      HLOG_WARNING("remove_marked: marker holding ref to unknown %s", object->to_string().c_str());
      unknown.push_back(object);
    }
  }
  detach(removed);
  // Unknown objects are dropped so that the count covers real removals: five marked with one
  // unknown finishes at 4.
  for (const auto& object : unknown) impl.drop(object);
  if (removed.empty()) {
    impl.finish();
    return;
  }
  notify_items_removed(removed);
  notify_contents_altered(nullptr, &removed);
  for (const auto& object : removed) object->notify_membership_changed(nullptr);
  impl.finish();
}

void DataCollection::clear() {
  if (dataset_.get_count() == 0) return;
  // A copy, because detach empties the list that get_all() refers to.
  DataObjectList removed = dataset_.get_all();
  detach(removed);
  notify_items_removed(removed);
  notify_contents_altered(nullptr, &removed);
  for (const auto& object : removed) object->notify_membership_changed(nullptr);
}

void DataCollection::close() { clear(); }

SingletonCollection<std::shared_ptr<DataObject>> DataCollection::get_singleton(
    const std::shared_ptr<DataObject>& object) {
  return SingletonCollection<std::shared_ptr<DataObject>>(object);
}

AlterationMap DataCollection::get_alteration_singleton(const std::shared_ptr<DataObject>& object,
                                                       const Alteration::Ptr& alteration) {
  AlterationMap map;
  map.emplace(object, alteration);
  return map;
}

std::any DataCollection::get_property(const std::string& name) const {
  auto it = properties_.find(name);
  return it != properties_.end() ? it->second : std::any();
}

namespace {
template <class T>
bool typed_equals(const std::any& a, const std::any& b) {
  // The types are compared first because any_cast throws on a mismatch. An int 1 and a bool true
  // therefore count as different.
  return a.type() == typeid(T) && b.type() == typeid(T) && std::any_cast<T>(a) == std::any_cast<T>(b);
}
}  // namespace

void DataCollection::set_property(const std::string& name, const std::any& value, ValueEquals value_equals) {
  // An empty value would look the same as an absent property; clear_property is the way to remove
  // one.
  CORE_RETURN_IF_FAIL(value.has_value());
  if (!value_equals) {
    // The default equality is picked from the new value's type alone; typed_equals copes with an
    // old value of another type.
    if (value.type() == typeid(bool))
      value_equals = typed_equals<bool>;
    else if (value.type() == typeid(int))
      value_equals = typed_equals<int>;
    else
      HLOG_FATAL("value_equals must be specified for this type");
  }
  std::any old_value;
  auto it = properties_.find(name);
  if (it != properties_.end()) {
    // Setting an equal value is silent: neither the signal nor the members' hook runs.
    if (value_equals(it->second, value)) return;
    old_value = it->second;
  }
  properties_[name] = value;
  notify_property_set(name, old_value, value);
  // A copy: a member may leave the collection while it is told.
  DataObjectList members = dataset_.get_all();
  for (const auto& object : members) object->notify_collection_property_set(name, old_value, value);
}

void DataCollection::clear_property(const std::string& name) {
  // Erased before anyone is told, so a handler that reads the property finds no value.
  if (properties_.erase(name) == 0) return;
  notify_property_cleared(name);
  DataObjectList members = dataset_.get_all();
  for (const auto& object : members) object->notify_collection_property_cleared(name);
}

// Freezes nest. After two freezes the first thaw only lowers the count to 1; the second brings it
// to 0 and flushes. Additions, removals and property changes are still announced immediately.
void DataCollection::freeze_notifications() {
  if (notifies_frozen_++ == 0) notify_frozen();
}

void DataCollection::thaw_notifications() {
  // A thaw without a matching freeze is ignored, which keeps the count from going negative.
  if (notifies_frozen_ == 0) return;
  if (--notifies_frozen_ == 0) notify_thawed();
}

std::shared_ptr<Marker> DataCollection::start_marking() {
  // Needs the collection to be owned by a shared_ptr already; otherwise shared_from_this throws.
  return std::make_shared<MarkerImpl>(shared_from_this());
}

std::shared_ptr<Marker> DataCollection::mark(const std::shared_ptr<DataObject>& object) {
  auto marker = start_marking();
  marker->mark(object);
  return marker;
}

std::shared_ptr<Marker> DataCollection::mark_many(const DataObjectList& objects) {
  auto marker = start_marking();
  marker->mark_many(objects);
  return marker;
}

void DataCollection::act_on_marked(Marker& marker, const MarkedAction& action,
                                   const ProgressMonitor& progress) {
  MarkerImpl& impl = valid_marker(marker);
  impl.freeze();
  DataObjectList marked = impl.get_all();
  uint64_t total = marked.size();
  uint64_t count = 0;
  for (const auto& object : marked) {
    // An earlier call of the action may have taken this object out of the collection, and the
    // frozen marker no longer follows such removals.
    if (!internal_contains(*object)) {
      HLOG_WARNING("act_on_marked: marker holding ref to unknown %s", object->to_string().c_str());
      continue;
    }
    if (!action(object)) break;
    // Skipped objects are not counted, so the last report can stay below the total.
    if (progress && !progress(++count, total, true)) break;
  }
  // Reached after an early stop too. If the action answers false on the second of five objects,
  // the marker is still used up and its count is 5.
  impl.finish();
}

void DataCollection::internal_notify_altered(DataObject& object, const Alteration::Ptr& alteration) {
  CORE_RETURN_IF_FAIL(alteration != nullptr);
  CORE_ASSERT(internal_contains(object));
  // Sorted even while frozen, so lookups stay correct; only the announcement waits.
  bool moved = dataset_.resort_object(object, alteration.get());
  // A strong reference keeps the object alive during the signals, or inside the frozen map until
  // the thaw.
  auto member = object.shared_from_this();
  if (notifies_frozen_ == 0) {
    // Order first, then items, so listeners to the alteration already know about the move. A thaw
    // announces these the other way round.
    if (moved) notify_ordering_changed();
    notify_items_altered(get_alteration_singleton(member, alteration));
    return;
  }
  if (!frozen_items_altered_) frozen_items_altered_ = std::make_unique<AlterationMap>();
  auto [it, inserted] = frozen_items_altered_->emplace(member, alteration);
  // Several alterations of one object merge into a single entry: three changes while frozen give
  // one item at the thaw.
  if (!inserted) it->second = it->second->compress(*alteration);
  if (moved) fire_ordering_changed_ = true;
}

void DataCollection::notify_items_added(const DataObjectList& added) { items_added_.emit(added); }

void DataCollection::notify_items_removed(const DataObjectList& removed) { items_removed_.emit(removed); }

void DataCollection::notify_contents_altered(const DataObjectList* added, const DataObjectList* removed) {
  contents_altered_.emit(added, removed);
}

void DataCollection::notify_items_altered(const AlterationMap& items) { items_altered_.emit(items); }

void DataCollection::notify_ordering_changed() { ordering_changed_.emit(); }

void DataCollection::notify_property_set(const std::string& name, const std::any& old_value,
                                         const std::any& new_value) {
  property_set_.emit(name, old_value, new_value);
}

void DataCollection::notify_property_cleared(const std::string& name) { property_cleared_.emit(name); }

void DataCollection::notify_frozen() { frozen_.emit(); }

void DataCollection::notify_thawed() {
  if (frozen_items_altered_) {
    // Moved out before emitting, so a handler that freezes and alters again starts a fresh map and
    // leaves the one being read alone.
    std::unique_ptr<AlterationMap> items = std::move(frozen_items_altered_);
    notify_items_altered(*items);
  }
  if (fire_ordering_changed_) {
    // Cleared before emitting for the same reason: a move recorded by a handler is kept for its
    // own thaw.
    fire_ordering_changed_ = false;
    notify_ordering_changed();
  }
  thawed_.emit();
}
