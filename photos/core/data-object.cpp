/*
 * Holds an object's identity and its link to at most one collection, and forwards property and
 * alteration calls over that link. A collection sets link and ordinal together when the object
 * joins and clears both when it leaves. Without a collection, reads give the default and changes
 * go nowhere.
 */
#include "photos/core/data-object.h"

#include "photos/core/data-collection.h"
#include "photos/core/detail/check.h"

namespace {
// Main loop only, like every object of the model, so no lock.
int64_t object_id_generator = 0;

// Asking with -1, 7, -1 in a fresh process gives 0, 7, 1.
int64_t take_object_id(int64_t given) { return given != -1 ? given : object_id_generator++; }
}  // namespace

DataObject::DataObject(int64_t object_id) : object_id_(take_object_id(object_id)) {}

void DataObject::reset_object_ids_for_tests() { object_id_generator = 0; }

DataObject::~DataObject() = default;

void DataObject::internal_set_membership(DataCollection& collection, int64_t ordinal) {
  // An object has to leave its collection before it can join another.
  CORE_ASSERT(member_of_ == nullptr);
  member_of_ = &collection;
  ordinal_ = ordinal;
}

void DataObject::internal_set_ordinal(int64_t ordinal) {
  CORE_ASSERT(member_of_ == nullptr);
  ordinal_ = ordinal;
}

void DataObject::internal_clear_membership() {
  member_of_ = nullptr;
  // Back to the unset ordinal; a new one is needed before the object is sorted again.
  ordinal_ = -1;
}

std::any DataObject::get_collection_property(const std::string& name, const std::any& default_value) const {
  if (member_of_) {
    std::any value = member_of_->get_property(name);
    if (value.has_value()) return value;
  }
  return default_value;
}

void DataObject::set_collection_property(const std::string& name, const std::any& value,
                                         ValueEquals value_equals) {
  // Without a collection the value is dropped, not kept for a later one.
  if (member_of_) member_of_->set_property(name, value, std::move(value_equals));
}

void DataObject::clear_collection_property(const std::string& name) {
  if (member_of_) member_of_->clear_property(name);
}

void DataObject::notify_altered(const Alteration::Ptr& alteration) {
  if (member_of_) member_of_->internal_notify_altered(*this, alteration);
}

// The hooks below do nothing here, so a direct subclass loses nothing by not chaining up.
void DataObject::notify_membership_changed(DataCollection*) {}

void DataObject::notify_collection_property_set(const std::string&, const std::any&, const std::any&) {}

void DataObject::notify_collection_property_cleared(const std::string&) {}
