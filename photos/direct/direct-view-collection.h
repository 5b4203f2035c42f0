#pragma once
// The views of every direct photo of the process's collection, in file-name order: what the
// direct-edit page steps through.
#include <memory>

#include "photos/core/view-collection.h"

class DirectViewCollection : public ViewCollection {
 public:
  static std::shared_ptr<DirectViewCollection> create();

 private:
  DirectViewCollection();
  void start_monitoring();
};
