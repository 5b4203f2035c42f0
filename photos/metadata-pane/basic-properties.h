#pragma once
// "Image Details": for one photo or video its date, size, duration, RAW developer and exposure; for
// several items or events (the pane's summary group) their counts and the span of their dates.
#include "photos/imaging/dimensions.h"
#include "photos/metadata-pane/properties.h"

class BasicProperties : public Properties {
 public:
  BasicProperties() = default;

  void get_single_properties(DataView& view) override;
  void get_multiple_properties(const DataViewList& views) override;
  void get_properties(Page& page) override;
  void clear_properties() override;
  void internal_update_properties(Page& page) override;
  std::string get_header_title() override;

 private:
  void add_counts();
  void add_dates();
  void add_exposure();

  int64_t start_time_ = 0;
  int64_t end_time_ = 0;
  Dimensions dimensions_{0, 0};
  int photo_count_ = -1;
  int event_count_ = -1;
  int video_count_ = -1;
  std::string exposure_;
  std::string aperture_;
  std::string iso_;
  double clip_duration_ = 0;
  std::string raw_developer_;
  std::string raw_assoc_;
};
