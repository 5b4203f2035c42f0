#pragma once
// "Extended Details" of one photo or video: where its file is and how large, and what the file's
// metadata says of the camera, the exposure, the place and the author.
#include <optional>

#include "photos/imaging/dimensions.h"
#include "photos/metadata-pane/properties.h"

class ExtendedProperties : public Properties {
 public:
  ExtendedProperties() = default;

  void get_single_properties(DataView& view) override;
  void clear_properties() override;
  void internal_update_properties(Page& page) override;
  std::string get_header_title() override;

 private:
  std::string file_path_;
  uint64_t filesize_ = 0;
  std::optional<Dimensions> metadata_dimensions_;
  std::string camera_make_, camera_model_, flash_, focal_length_;
  double gps_lat_ = -1.0, gps_long_ = -1.0;
  std::string gps_lat_ref_, gps_long_ref_;
  std::string artist_, copyright_, software_, exposure_bias_;
  std::string exposure_date_, exposure_time_;
  bool is_raw_ = false;
  std::string development_path_;
};
