#pragma once
// The observable, ordered collection in which every data object lives. It owns the membership of its
// objects, keeps them in comparator order with insertion order breaking ties, carries named
// properties every member can read, turns each member's alteration into "items-altered", and can
// freeze those announcements so that a bulk change ends in one merged announcement.
//
// Collections are owned through std::shared_ptr (markers keep their collection alive). Every signal is
// emitted by a protected virtual notify operation, so subclasses hook in by overriding it and chaining
// up. Main loop only.
#include <sigc++/signal.h>

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "photos/core/alteration.h"
#include "photos/core/data-object.h"
#include "photos/core/data-set.h"
#include "photos/core/marker.h"
#include "photos/core/progress-monitor.h"
#include "photos/core/singleton-collection.h"

using AlterationMap = std::unordered_map<std::shared_ptr<DataObject>, Alteration::Ptr>;

class DataCollection : public std::enable_shared_from_this<DataCollection> {
 public:
  using Comparator = DataSet::Comparator;
  using ComparatorPredicate = DataSet::ComparatorPredicate;
  // Answers true to go on with the next marked object.
  using MarkedAction = std::function<bool(const std::shared_ptr<DataObject>&)>;
  using ValueEquals = DataObject::ValueEquals;

  explicit DataCollection(std::string name);
  static std::shared_ptr<DataCollection> create(std::string name);
  virtual ~DataCollection();
  DataCollection(const DataCollection&) = delete;
  DataCollection& operator=(const DataCollection&) = delete;

  // "%s (%d)": the name and the count.
  virtual std::string to_string() const;

  virtual bool valid_type(const DataObject& object) const;
  virtual void set_comparator(Comparator comparator, ComparatorPredicate predicate);
  virtual void reset_comparator();
  virtual const DataObjectList& get_all() const;
  virtual int get_count() const;
  virtual std::shared_ptr<DataObject> get_at(int index) const;
  virtual int index_of(const DataObject& object) const;
  virtual bool contains(const DataObject& object) const;
  virtual bool add(const std::shared_ptr<DataObject>& object);
  // The objects that were added, in the given order; members already present are left out.
  virtual DataObjectList add_many(const DataObjectList& objects, const ProgressMonitor& progress = nullptr);
  virtual void remove_marked(Marker& marker);
  virtual void clear();
  virtual void close();

  const std::string& get_name() const { return name_; }

  static SingletonCollection<std::shared_ptr<DataObject>> get_singleton(
      const std::shared_ptr<DataObject>& object);
  static AlterationMap get_alteration_singleton(const std::shared_ptr<DataObject>& object,
                                                const Alteration::Ptr& alteration);

  const Comparator& get_comparator() const { return dataset_.get_comparator(); }
  const ComparatorPredicate& get_comparator_predicate() const { return dataset_.get_comparator_predicate(); }
  std::unique_ptr<DataSet> get_dataset_copy() const { return dataset_.copy(); }

  // An empty std::any stands for no value. Booleans and ints compare by value unless an equality is
  // given; any other type needs one.
  std::any get_property(const std::string& name) const;
  void set_property(const std::string& name, const std::any& value, ValueEquals value_equals = nullptr);
  void clear_property(const std::string& name);

  bool are_notifications_frozen() const { return notifies_frozen_ > 0; }
  void freeze_notifications();
  void thaw_notifications();

  std::shared_ptr<Marker> start_marking();
  std::shared_ptr<Marker> mark(const std::shared_ptr<DataObject>& object);
  std::shared_ptr<Marker> mark_many(const DataObjectList& objects);
  void act_on_marked(Marker& marker, const MarkedAction& action, const ProgressMonitor& progress = nullptr);

  // Called by a member when it changed.
  void internal_notify_altered(DataObject& object, const Alteration::Ptr& alteration);

  sigc::signal<void(const DataObjectList&)>& signal_items_added() { return items_added_; }
  sigc::signal<void(const DataObjectList&)>& signal_items_removed() { return items_removed_; }
  // Added or null, removed or null.
  sigc::signal<void(const DataObjectList*, const DataObjectList*)>& signal_contents_altered() {
    return contents_altered_;
  }
  sigc::signal<void(const AlterationMap&)>& signal_items_altered() { return items_altered_; }
  sigc::signal<void()>& signal_ordering_changed() { return ordering_changed_; }
  // Name, old value (empty when there was none), new value.
  sigc::signal<void(const std::string&, const std::any&, const std::any&)>& signal_property_set() {
    return property_set_;
  }
  sigc::signal<void(const std::string&)>& signal_property_cleared() { return property_cleared_; }
  sigc::signal<void()>& signal_frozen() { return frozen_; }
  sigc::signal<void()>& signal_thawed() { return thawed_; }

 protected:
  virtual void notify_items_added(const DataObjectList& added);
  virtual void notify_items_removed(const DataObjectList& removed);
  virtual void notify_contents_altered(const DataObjectList* added, const DataObjectList* removed);
  virtual void notify_items_altered(const AlterationMap& items);
  virtual void notify_ordering_changed();
  virtual void notify_property_set(const std::string& name, const std::any& old_value,
                                   const std::any& new_value);
  virtual void notify_property_cleared(const std::string& name);
  virtual void notify_frozen();
  // Flushes the merged alterations, then the ordering change, then emits "thawed".
  virtual void notify_thawed();

  // Membership as the data set sees it, checked against the member's own link.
  bool internal_contains(const DataObject& object) const;

 private:
  class MarkerImpl;

  MarkerImpl& valid_marker(Marker& marker);
  // Takes the given members out of the data set in one pass and clears their membership.
  void detach(const DataObjectList& members);

  std::string name_;
  DataSet dataset_;
  std::map<std::string, std::any> properties_;
  int64_t object_ordinal_ = 0;
  int notifies_frozen_ = 0;
  std::unique_ptr<AlterationMap> frozen_items_altered_;
  bool fire_ordering_changed_ = false;

  sigc::signal<void(const DataObjectList&)> items_added_;
  sigc::signal<void(const DataObjectList&)> items_removed_;
  sigc::signal<void(const DataObjectList*, const DataObjectList*)> contents_altered_;
  sigc::signal<void(const AlterationMap&)> items_altered_;
  sigc::signal<void()> ordering_changed_;
  sigc::signal<void(const std::string&, const std::any&, const std::any&)> property_set_;
  sigc::signal<void(const std::string&)> property_cleared_;
  sigc::signal<void()> frozen_;
  sigc::signal<void()> thawed_;
};
