/*
 * Keeps a total and one counter per kind of tile, and the tracker runs three such sets over one
 * view. Entering and leaving tiles find their counter through kind_of(), so a tile must keep its
 * kind in between.
 */
#include "photos/pages/camera-import/camera-view-tracker.h"

#include "common/log.h"
#include "common/printf.h"
#include "photos/camera/import-source.h"
#include "photos/core/data-view.h"

namespace {

// Lowers a counter that is above 0; a leave without its enter leaves it at 0.
bool lower(Halcyra::Property<int>& counter, const char* name) {
  if (counter.get() <= 0) {
    HLOG_CRITICAL("Camera counter %s is already 0", name);
    return false;
  }
  counter = counter.get() - 1;
  return true;
}

}  // namespace

// RAW files are not counted as photos: two RAW files, three JPEGs and one video give "6 total/3
// photos/1 videos/2 raw".
Halcyra::Property<int>* CameraAccumulator::kind_of(DataObject& object) {
  auto* view = dynamic_cast<DataView*>(&object);
  const auto source = view ? view->get_source() : nullptr;
  if (auto* photo = dynamic_cast<PhotoImportSource*>(source.get()))
    return photo->get_file_format() == PhotoFileFormat::RAW ? &raw_ : &photos_;
  if (dynamic_cast<VideoImportSource*>(source.get())) return &videos_;
  return nullptr;
}

bool CameraAccumulator::include(DataObject& object) {
  total_ = total_.get() + 1;
  if (auto* counter = kind_of(object)) *counter = counter->get() + 1;
  return true;
}

// Stops before the kind counters when the total is already 0.
bool CameraAccumulator::uninclude(DataObject& object) {
  if (!lower(total_, "total")) return false;
  if (auto* counter = kind_of(object)) lower(*counter, counter == &raw_ ? "raw" : counter == &photos_ ? "photos" : "videos");
  return true;
}

std::string CameraAccumulator::to_string() const {
  return Halcyra::format("%d total/%d photos/%d videos/%d raw", total_.get(), photos_.get(), videos_.get(), raw_.get());
}

CameraViewTracker::CameraViewTracker(const std::shared_ptr<ViewCollection>& collection)
    : Core::ViewTracker(collection) {
  // Called from the body because the three accumulators do not exist yet while the base class is
  // being built.
  start(all_, visible_, selected_);
}
