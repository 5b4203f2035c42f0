#pragma once
// Running counts of a camera page's tiles (all, photos, videos, RAW files), for all tiles, the
// visible ones and the selected ones, kept as tiles enter, leave, show, hide and are selected.
#include <memory>
#include <string>

#include "common/property.h"
#include "photos/core/core-tracker.h"

class CameraAccumulator : public Core::TrackerAccumulator {
 public:
  int get_total() const { return total_; }
  int get_photos() const { return photos_; }
  int get_videos() const { return videos_; }
  int get_raw() const { return raw_; }
  sigc::signal<void()>& signal_total_changed() { return total_.signal_changed(); }
  sigc::signal<void()>& signal_photos_changed() { return photos_.signal_changed(); }
  sigc::signal<void()>& signal_videos_changed() { return videos_.signal_changed(); }
  sigc::signal<void()>& signal_raw_changed() { return raw_.signal_changed(); }

  bool include(DataObject& object) override;
  bool uninclude(DataObject& object) override;
  bool altered(DataObject&, const Alteration&) override { return false; }

  // "%d total/%d photos/%d videos/%d raw".
  std::string to_string() const;

 private:
  // The counter of the tile's kind: RAW, photos or videos; none for another tile.
  Halcyra::Property<int>* kind_of(DataObject& object);

  Halcyra::Property<int> total_;
  Halcyra::Property<int> photos_;
  Halcyra::Property<int> videos_;
  Halcyra::Property<int> raw_;
};

class CameraViewTracker : public Core::ViewTracker {
 public:
  explicit CameraViewTracker(const std::shared_ptr<ViewCollection>& collection);

  CameraAccumulator& get_all() { return *all_; }
  CameraAccumulator& get_visible() { return *visible_; }
  CameraAccumulator& get_selected() { return *selected_; }

 private:
  std::shared_ptr<CameraAccumulator> all_ = std::make_shared<CameraAccumulator>();
  std::shared_ptr<CameraAccumulator> visible_ = std::make_shared<CameraAccumulator>();
  std::shared_ptr<CameraAccumulator> selected_ = std::make_shared<CameraAccumulator>();
};
