#pragma once
// The base of everything that lives in a collection of the photo model: library items and their
// on-screen views. It carries a process-wide object id, membership in at most one collection with
// an ordinal recording the order of insertion, access to the collection's named properties, and
// the entry point through which a change of the object is announced.
//
// Objects are owned through std::shared_ptr. The link to the collection is an observer pointer: the
// collection owns its members, never the other way round, and clears the link when a member leaves
// or the collection goes away.
#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "photos/core/alteration.h"

class DataCollection;

class DataObject : public std::enable_shared_from_this<DataObject> {
 public:
  using ValueEquals = std::function<bool(const std::any&, const std::any&)>;

  virtual ~DataObject();
  DataObject(const DataObject&) = delete;
  DataObject& operator=(const DataObject&) = delete;

  int64_t get_object_id() const { return object_id_; }

  DataCollection* get_membership() const { return member_of_; }
  bool has_membership() const { return member_of_ != nullptr; }
  int64_t internal_get_ordinal() const { return ordinal_; }

  // Only collections call these; the object must be in no collection.
  void internal_set_membership(DataCollection& collection, int64_t ordinal);
  // Only holding tanks call this, for the sources they order while those belong to no collection.
  void internal_set_ordinal(int64_t ordinal);
  void internal_clear_membership();

  // A copy of the collection's property, or of `default_value` when there is no collection or no
  // such property. An empty std::any stands for no value.
  std::any get_collection_property(const std::string& name, const std::any& default_value = {}) const;
  void set_collection_property(const std::string& name, const std::any& value,
                               ValueEquals value_equals = nullptr);
  void clear_collection_property(const std::string& name);

  // Hands the change to the collection, which re-sorts and announces it.
  virtual void notify_altered(const Alteration::Ptr& alteration);
  // After the object joined `collection`, or left its collection (null).
  virtual void notify_membership_changed(DataCollection* collection);
  virtual void notify_collection_property_set(const std::string& name, const std::any& old_value,
                                              const std::any& new_value);
  virtual void notify_collection_property_cleared(const std::string& name);

  virtual std::string get_name() const = 0;
  virtual std::string to_string() const = 0;

  // Test-only: the counter starts at 0 again, as in a fresh process.
  static void reset_object_ids_for_tests();

 protected:
  // -1 asks for the next value of the process-wide counter, which starts at 0; an explicit id is used
  // as it is (an object recreated in place of an earlier one) and does not advance the counter.
  explicit DataObject(int64_t object_id = -1);

 private:
  const int64_t object_id_;
  DataCollection* member_of_ = nullptr;
  int64_t ordinal_ = -1;
};

using DataObjectList = std::vector<std::shared_ptr<DataObject>>;
