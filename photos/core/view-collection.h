#pragma once
// The collection kind whose members are views. Views report appearance and geometry changes to it,
// and it announces them at once or keeps them until its notifications thaw.
#include <string>

#include "photos/core/data-collection.h"

class DataView;

class ViewCollection : public DataCollection {
 public:
  explicit ViewCollection(std::string name) : DataCollection(std::move(name)) {}

  virtual void internal_notify_view_altered(DataView& view) = 0;
  virtual void internal_notify_geometry_altered(DataView& view) = 0;
};
