#pragma once
// A moment read from or written to image metadata, as seconds since the epoch, with the date texts
// of the EXIF and XMP domains. EXIF texts carry no zone and are read and written as local time; XMP
// texts are ISO 8601 and written in UTC. IPTC dates are not read.
#include <cstdint>
#include <string>

#include "common/error-domain.h"

struct MetadataDateTimeError {
  enum Code {
    INVALID_FORMAT = 0,      // an EXIF or XMP text that cannot be read
    UNSUPPORTED_FORMAT = 1,  // every IPTC date
  };
  // "metadata_date_time_error-quark"
  static const Halcyra::ErrorDomain& domain();
};

class MetadataDateTime {
 public:
  explicit MetadataDateTime(int64_t timestamp) : timestamp_(timestamp) {}

  // Raise INVALID_FORMAT with "<label> is not EXIF format date/time" (or "... XMP ...").
  static MetadataDateTime from_exif(const std::string& label);
  static MetadataDateTime from_xmp(const std::string& label);
  // Raises UNSUPPORTED_FORMAT, whatever the texts.
  [[noreturn]] static MetadataDateTime from_iptc(const std::string& date, const std::string& time);

  int64_t get_timestamp() const { return timestamp_; }
  // "2010:05:14 12:34:56" in local time.
  std::string get_exif_label() const { return to_exif_date_time(timestamp_); }
  std::string to_string() const { return get_exif_label(); }
  // "2010-05-14T10:34:56Z".
  std::string get_xmp_label() const;

  // Reads "2010:05:14 12:34:56" or, failing that, any text whose digit groups give the six fields
  // ("2010-05-14T12:34:56", "20100514123456"). A zone suffix is ignored: the digits are local time.
  // Years up to 1900, months below 1 and negative fields are refused; other out-of-range fields are
  // carried over as the C library normalises them (day 0 is the month's eve). On failure the
  // timestamp is 0.
  static bool from_exif_date_time(const std::string& text, int64_t& timestamp);
  static std::string to_exif_date_time(int64_t timestamp);

  bool operator==(const MetadataDateTime&) const = default;

 private:
  int64_t timestamp_;
};
