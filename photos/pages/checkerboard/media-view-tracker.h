#pragma once
// Running counts of the photos, videos, RAW photos and flagged items of one media page's view, for
// all tiles, the visible ones and the selected ones, kept as tiles enter, leave and change.
#include <memory>
#include <string>

#include "photos/core/core-tracker.h"

class MediaAccumulator : public Core::TrackerAccumulator {
 public:
  int total = 0;
  // A RAW photo counts as a photo too when the camera developed it.
  int photos = 0;
  int videos = 0;
  int raw = 0;
  int flagged = 0;

  bool include(DataObject& object) override;
  bool uninclude(DataObject& object) override;
  bool altered(DataObject& object, const Alteration& alteration) override;

  // "%d photos/%d videos/%d raw/%d flagged".
  std::string to_string() const;

 private:
  void count(DataObject& object, int step);
};

class MediaViewTracker : public Core::ViewTracker {
 public:
  explicit MediaViewTracker(const std::shared_ptr<ViewCollection>& collection);

  const MediaAccumulator& get_all() const { return *all_; }
  const MediaAccumulator& get_visible() const { return *visible_; }
  const MediaAccumulator& get_selected() const { return *selected_; }

 private:
  std::shared_ptr<MediaAccumulator> all_ = std::make_shared<MediaAccumulator>();
  std::shared_ptr<MediaAccumulator> visible_ = std::make_shared<MediaAccumulator>();
  std::shared_ptr<MediaAccumulator> selected_ = std::make_shared<MediaAccumulator>();
};
