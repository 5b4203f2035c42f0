/*
 * Counts media by adding a step of 1 when a tile's object enters a set and -1 when it leaves, both
 * through one function, so the two directions classify a source alike. A flag that changes while
 * the object stays in the set is handled apart, from the alteration's details. The tracker hands
 * three such counters to its base class.
 */
#include "photos/pages/checkerboard/media-view-tracker.h"

#include <algorithm>

#include "common/log.h"
#include "common/printf.h"
#include "photos/core/data-view.h"
#include "photos/media/media-interfaces.h"
#include "photos/photo/photo.h"
#include "photos/core/detail/cast.h"

namespace {

// Null when the object is not a view or its source is not media; callers then leave the kind and
// flag counters alone.
MediaSource* media_of(DataObject& object) {
  auto* view = PhotosCoreDetail::cast<DataView>(&object);
  return view ? PhotosCoreDetail::cast<MediaSource>(view->get_source().get()) : nullptr;
}

// Never below 0: a source can change between entering and leaving (a RAW photo losing its camera
// development, a flag change that bypassed "flagged"), so a leave may ask for what was never counted.
void add_clamped(int& counter, int step) { counter = std::max(counter + step, 0); }

}  // namespace

void MediaAccumulator::count(DataObject& object, int step) {
  MediaSource* source = media_of(object);
  if (!source) return;
  if (auto* photo = PhotosCoreDetail::cast<Photo>(source)) {
    bool is_raw = photo->get_master_file_format() == PhotoFileFormat::RAW;
    if (is_raw) add_clamped(raw, step);
    // A RAW photo with a camera development adds 1 to raw and 1 to photos, so the counters can sum
    // to more than total.
    if (!is_raw || photo->is_raw_developer_available(RawDeveloper::CAMERA)) add_clamped(photos, step);
  } else if (PhotosCoreDetail::cast<VideoSource>(source)) {
    add_clamped(videos, step);
  }
  if (auto* flaggable = PhotosCoreDetail::cast<Flaggable>(source); flaggable && flaggable->is_flagged())
    add_clamped(flagged, step);
}

bool MediaAccumulator::include(DataObject& object) {
  ++total;
  count(object, 1);
  return true;
}

bool MediaAccumulator::uninclude(DataObject& object) {
  if (total == 0) {
    HLOG_WARNING("Tried to remove DataObject %s from empty %s (%s)", object.to_string().c_str(), "MediaAccumulator",
                 to_string().c_str());
    return false;
  }
  --total;
  count(object, -1);
  return true;
}

bool MediaAccumulator::altered(DataObject& object, const Alteration& alteration) {
  if (!alteration.has_detail("metadata", "flagged")) return false;
  MediaSource* source = media_of(object);
  auto* flaggable = dynamic_cast<Flaggable*>(source);
  if (!flaggable) return false;
  // The flag is read after the change: with 3 flagged, an item that now reads unflagged gives 2.
  add_clamped(flagged, flaggable->is_flagged() ? 1 : -1);
  return true;
}

std::string MediaAccumulator::to_string() const {
  return Halcyra::format("%d photos/%d videos/%d raw/%d flagged", photos, videos, raw, flagged);
}

MediaViewTracker::MediaViewTracker(const std::shared_ptr<ViewCollection>& collection) : Core::ViewTracker(collection) {
  // Must run in the body: the accumulators are members, created only after the base constructor
  // has finished.
  start(all_, visible_, selected_);
}
