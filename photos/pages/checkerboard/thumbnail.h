#pragma once
// The tiles of library media. A media source item paints film-strip sprockets down both sides of a
// video's image. A thumbnail shows one photo or video with its name and comment, a flag badge and a
// star-rating badge; it fetches its image from the thumbnail cache only while it is on screen, first
// cheaply from the small cache and, once the view has rested for a whole timer period, at full
// quality; a zoom step rescales the image it holds until the sharp one arrives.
#include <giomm/cancellable.h>

#include <cstdint>
#include <memory>
#include <optional>

#include "common/connections.h"
#include "photos/core/view-manager.h"
#include "photos/media/media-source.h"
#include "photos/pages/checkerboard/checkerboard-item.h"

class MediaSourceItem : public CheckerboardItem {
 public:
  void set_enable_sprockets(bool enable) { enable_sprockets_ = enable; }

 protected:
  MediaSourceItem(std::shared_ptr<DataSource> source, const Dimensions& initial_pixbuf_dim,
                  const std::optional<std::string>& title, const std::optional<std::string>& comment,
                  bool marked_up = false, PangoAlignment alignment = PANGO_ALIGN_LEFT);

  void paint_image(cairo_t* ctx, GdkPixbuf* pixbuf, GdkPoint origin) override;
  void paint_sprockets(cairo_t* ctx, GdkPoint item_origin, const Dimensions& item_dimensions);
  void paint_one_sprocket(cairo_t* ctx, GdkPoint origin);

 private:
  bool enable_sprockets_ = false;
};

class Thumbnail : public MediaSourceItem {
 public:
  static constexpr int MIN_SCALE = 92;
  static constexpr int MAX_SCALE = 360;
  static constexpr int DEFAULT_SCALE = 128;
  // The resting time before the sharp image is fetched.
  static constexpr unsigned HQ_IMPROVEMENT_MSEC = 100;

  Thumbnail(std::shared_ptr<MediaSource> media, int scale = DEFAULT_SCALE);
  ~Thumbnail() override;

  const std::shared_ptr<MediaSource>& get_media_source() const { return media_; }
  int get_scale() const { return scale_; }
  const Dimensions& get_dimensions() const { return dim_; }
  // The image shown is the full-quality one of the current scale.
  bool is_high_quality() const { return high_quality_; }

  void exposed() override;
  void unexposed() override;
  void notify_thumbnail_altered() override;
  void notify_altered(const Alteration::Ptr& alteration) override;
  void notify_collection_property_set(const std::string& name, const std::any& old_value,
                                      const std::any& new_value) override;
  // Title, exposure date and rating.
  std::string get_accessible_name() const override;

  // Fetches started by every thumbnail of the process, and those of them at full quality.
  static uint64_t get_fetch_count() { return fetch_count_; }
  static uint64_t get_high_quality_fetch_count() { return hq_fetch_count_; }

  // Comparators for a view collection, negative when the first sorts first, and their predicates.
  static int64_t photo_id_ascending_comparator(const DataObject& a, const DataObject& b);
  static int64_t photo_id_descending_comparator(const DataObject& a, const DataObject& b);
  static int64_t title_ascending_comparator(const DataObject& a, const DataObject& b);
  static int64_t title_descending_comparator(const DataObject& a, const DataObject& b);
  static int64_t filename_ascending_comparator(const DataObject& a, const DataObject& b);
  static int64_t filename_descending_comparator(const DataObject& a, const DataObject& b);
  static int64_t exposure_time_ascending_comparator(const DataObject& a, const DataObject& b);
  static int64_t exposure_time_desending_comparator(const DataObject& a, const DataObject& b);
  static int64_t rating_ascending_comparator(const DataObject& a, const DataObject& b);
  static int64_t rating_descending_comparator(const DataObject& a, const DataObject& b);
  static bool title_comparator_predicate(const DataObject& object, const Alteration& alteration);
  static bool exposure_time_comparator_predicate(const DataObject& object, const Alteration& alteration);
  static bool rating_comparator_predicate(const DataObject& object, const Alteration& alteration);

 protected:
  PixbufPtr get_top_right_trinket(int scale) override;
  PixbufPtr get_bottom_left_trinket(int scale) override;

 private:
  void update_title(bool only_heights);
  void update_comment(bool only_heights);
  void update_tags(bool only_heights);
  void watch_tags();
  void resize(int new_scale);
  void paint_empty();
  void cancel_async_fetch();
  void schedule_low_quality_fetch();
  void delayed_high_quality_fetch();
  bool on_schedule_high_quality();

  std::shared_ptr<MediaSource> media_;
  int scale_;
  Dimensions original_dim_;
  Dimensions dim_;
  bool exposure_ = false;
  bool high_quality_ = false;

  // What only a tile that has been shown needs: most tiles of a large page never are.
  struct Shown {
    PixbufPtr unscaled_pixbuf;
    Glib::RefPtr<Gio::Cancellable> cancellable;
    Halcyra::ScopedConnection hq_timer;
    // Connected while the tile is exposed.
    Halcyra::Connections tag_connections;
    // Fetch callbacks outlive no tile: they hold this and check it.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    bool hq_scheduled = false;
    bool hq_reschedule = false;
  };
  Shown& shown() {
    if (!shown_) shown_ = std::make_unique<Shown>();
    return *shown_;
  }
  std::unique_ptr<Shown> shown_;

  static inline uint64_t fetch_count_ = 0;
  static inline uint64_t hq_fetch_count_ = 0;
};

// Makes a thumbnail of every media source a page's view monitors.
class ThumbnailViewManager : public ViewManager {
 public:
  explicit ThumbnailViewManager(int scale = Thumbnail::DEFAULT_SCALE) : scale_(scale) {}
  std::shared_ptr<DataView> create_view(const std::shared_ptr<DataSource>& source) override {
    return std::make_shared<Thumbnail>(std::static_pointer_cast<MediaSource>(source), scale_);
  }

 private:
  int scale_;
};
