/*
 * Collects the facts about one item or a whole selection and prints them as label and value lines.
 * The get methods fill fields in which -1 stands for no count and 0 for no time. get_properties
 * then evens out a date span with one end missing, and internal_update_properties prints from the
 * fields without going back to the sources. clear_properties has to run between two selections,
 * since get_multiple_properties widens whatever span it finds.
 */
#include "photos/metadata-pane/basic-properties.h"

#include <glib/gi18n-lib.h>

#include "common/printf.h"
#include "photos/camera/import-source.h"
#include "photos/core/event-source.h"
#include "photos/formats/raw-support.h"
#include "photos/imaging/orientation.h"
#include "photos/media/media-source-collection.h"
#include "photos/metadata/photo-metadata.h"
#include "photos/photo/photo.h"
#include "photos/video/video.h"

namespace {

// Widens [start, end] to take in t; 0 is no time.
void widen(int64_t t, int64_t& start, int64_t& end) {
  if (t == 0) return;
  // With 50, then 30, then 0, the span goes from [0, 0] to [50, 50], then to [30, 50], and stays
  // there.
  if (start == 0 || t < start) start = t;
  if (end == 0 || t > end) end = t;
}

}  // namespace

std::string BasicProperties::get_header_title() { return _("Image Details"); }

void BasicProperties::clear_properties() {
  Properties::clear_properties();
  start_time_ = end_time_ = 0;
  dimensions_ = Dimensions(0, 0);
  // -1 rather than 0, because add_counts prints a count of 0 photos but skips its lines where
  // nothing was counted.
  photo_count_ = event_count_ = video_count_ = -1;
  exposure_.clear();
  aperture_.clear();
  iso_.clear();
  raw_developer_.clear();
  raw_assoc_.clear();
  clip_duration_ = 0;
}

void BasicProperties::get_single_properties(DataView& view) {
  auto source = view.get_source();
  auto photo = std::dynamic_pointer_cast<PhotoSource>(source);
  auto camera_photo = photo ? nullptr : std::dynamic_pointer_cast<PhotoImportSource>(source);
  if (photo || camera_photo) {
    start_time_ = end_time_ = photo ? photo->get_exposure_time() : camera_photo->get_exposure_time();
    if (auto metadata = photo ? photo->get_metadata() : camera_photo->get_metadata()) {
      exposure_ = metadata->get_exposure_string().value_or("");
      aperture_ = metadata->get_aperture_string(true).value_or("");
      iso_ = metadata->get_iso_string().value_or("");
      const auto pixels = metadata->get_pixel_dimensions();
      // A camera photo keeps this size, turned as its orientation says; a library photo has it
      // replaced by its own dimensions below.
      dimensions_ = pixels ? orientation_rotate_dimensions(metadata->get_orientation(), *pixels) : Dimensions(0, 0);
    }
    if (!photo) return;
    dimensions_ = photo->get_dimensions();
    if (auto* p = dynamic_cast<Photo*>(photo.get()); p && p->get_master_file_format() == PhotoFileFormat::RAW) {
      raw_developer_ = raw_developer_get_label(p->get_raw_developer());
      raw_assoc_ = p->is_raw_developer_available(RawDeveloper::CAMERA) ? _("RAW+JPEG") : "";
    }
  } else if (auto event = std::dynamic_pointer_cast<EventSource>(source)) {
    start_time_ = event->get_start_time();
    end_time_ = event->get_end_time();
    // event_count_ stays as it is, so a lone event after a clear shows its photos and videos
    // without an event line.
    MediaSourceCollection::count_media(event->get_media(), photo_count_, video_count_);
  } else if (auto video = std::dynamic_pointer_cast<Video>(source)) {
    clip_duration_ = video->get_clip_duration();
    if (video->get_is_interpretable()) dimensions_ = video->get_frame_dimensions();
    start_time_ = end_time_ = video->get_exposure_time();
  } else if (auto camera_video = std::dynamic_pointer_cast<VideoImportSource>(source)) {
    start_time_ = end_time_ = camera_video->get_exposure_time();
  }
}

void BasicProperties::get_multiple_properties(const DataViewList& views) {
  photo_count_ = 0;
  video_count_ = 0;
  for (const auto& view : views) {
    auto source = view->get_source();
    if (auto photo = std::dynamic_pointer_cast<PhotoSource>(source)) {
      widen(photo->get_exposure_time(), start_time_, end_time_);
      ++photo_count_;
    } else if (auto camera_photo = std::dynamic_pointer_cast<PhotoImportSource>(source)) {
      widen(camera_photo->get_exposure_time(), start_time_, end_time_);
      ++photo_count_;
    } else if (auto event = std::dynamic_pointer_cast<EventSource>(source)) {
      // The first event met lifts -1 to 0 and the increment below makes it 1; without events the
      // count stays -1 and has no line.
      if (event_count_ == -1) event_count_ = 0;
      const int64_t s = event->get_start_time(), e = event->get_end_time();
      if (s != 0 && (start_time_ == 0 || s < start_time_)) start_time_ = s;
      // An event whose end does not extend the span may still push it with its start: with
      // end_time_ at 80, an event with start 100 and end 0 moves it to 100.
      if (e != 0 && (end_time_ == 0 || e > end_time_))
        end_time_ = e;
      else if (end_time_ == 0 || s > end_time_)
        end_time_ = s;
      int photos = 0, videos = 0;
      MediaSourceCollection::count_media(event->get_media(), photos, videos);
      photo_count_ += photos;
      video_count_ += videos;
      ++event_count_;
    } else if (auto video = std::dynamic_pointer_cast<VideoSource>(source)) {
      widen(video->get_exposure_time(), start_time_, end_time_);
      ++video_count_;
    } else if (auto camera_video = std::dynamic_pointer_cast<VideoImportSource>(source)) {
      widen(camera_video->get_exposure_time(), start_time_, end_time_);
      ++video_count_;
    }
  }
}

void BasicProperties::get_properties(Page& page) {
  Properties::get_properties(page);
  // An event may have just one of its times. A start of 100 with end 0 becomes 100 to 100, so
  // add_dates can take start 0 to mean no date at all.
  if (end_time_ == 0) end_time_ = start_time_;
  if (start_time_ == 0) start_time_ = end_time_;
}

void BasicProperties::internal_update_properties(Page& page) {
  Properties::internal_update_properties(page);
  add_counts();
  add_dates();
  if (dimensions_.has_area())
    add_line(_("Size:"), Halcyra::format("%d &#215; %d", dimensions_.width, dimensions_.height));
  if (clip_duration_ > 0) add_line(_("Duration:"), Halcyra::format(_("%.1f seconds"), clip_duration_));
  if (!raw_developer_.empty()) {
    add_line(_("Developer:"), raw_developer_);
    if (!raw_assoc_.empty()) add_line("", raw_assoc_);
  }
  add_exposure();
}

void BasicProperties::add_counts() {
  if (photo_count_ < 0 && video_count_ < 0) return;
  bool first = true;
  // The label goes on the first row; later rows get an empty one and read as its continuation.
  auto line = [&](const std::string& text) {
    add_line(first ? _("Items:") : "", text);
    first = false;
  };
  if (event_count_ >= 0) line(Halcyra::format(ngettext("%d Event", "%d Events", event_count_), event_count_));
  const auto videos = [&] { return Halcyra::format(ngettext("%d Video", "%d Videos", video_count_), video_count_); };
  // Videos alone leave out the photo row: 2 events with 3 videos print "2 Events" and "3 Videos",
  // while counts of 0 and 0 still print "0 Photos".
  if (photo_count_ == 0 && video_count_ > 0) {
    line(videos());
    return;
  }
  line(Halcyra::format(ngettext("%d Photo", "%d Photos", photo_count_), photo_count_));
  if (video_count_ > 0) line(videos());
}

void BasicProperties::add_dates() {
  if (start_time_ == 0) return;
  const std::string start_date = get_prettyprint_date(start_time_), end_date = get_prettyprint_date(end_time_);
  // The printed texts are compared, not the timestamps, so two moments that print alike share one
  // line. Within one day the clock times make the span; across days the dates do, without times.
  if (start_date == end_date) {
    add_line(_("Date:"), start_date);
    const std::string start_clock = get_prettyprint_time(start_time_), end_clock = get_prettyprint_time(end_time_);
    if (start_clock == end_clock) {
      add_line(_("Time:"), start_clock);
    } else {
      add_line(_("From:"), start_clock);
      add_line(_("To:"), end_clock);
    }
  } else {
    add_line(_("From:"), start_date);
    add_line(_("To:"), end_date);
  }
}

void BasicProperties::add_exposure() {
  if (exposure_.empty() && aperture_.empty() && iso_.empty()) return;
  if (!exposure_.empty() && !aperture_.empty()) {
    add_line(_("Exposure:"), exposure_ + ", " + aperture_);
    if (!iso_.empty()) add_line("", "ISO " + iso_);
  } else if (!iso_.empty()) {
    // At most one of the two is set here, so a value such as "1/60 s" with ISO 200 gives "1/60 s,
    // ISO 200", and ISO alone gives "ISO 200".
    const std::string one = exposure_.empty() ? aperture_ : exposure_;
    add_line(_("Exposure:"), one.empty() ? "ISO " + iso_ : one + ", ISO " + iso_);
  } else {
    add_line(_("Exposure:"), exposure_.empty() ? aperture_ : exposure_);
  }
}
