#pragma once
// One import run, shared by every batch that belongs to it: its import id and the events that event
// generation made for it.
#include <memory>

#include "photos/core/view-collection.h"
#include "photos/db/photo-table.h"

class BatchImportRoll {
 public:
  BatchImportRoll() : import_id(ImportID::generate()), generated_events("BatchImportRoll generated events") {}

  ImportID import_id;
  ViewCollection generated_events;
};
