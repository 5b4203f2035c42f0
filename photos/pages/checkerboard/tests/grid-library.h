#pragma once
// A library on disk for the grid: real photos of the photo table (JPEG and RAW masters, with a flag
// bit), a few videos, and thumbnails of both sizes prebuilt in the cache folder, with the page that
// shows them as tiles. The benchmark uses it too, so nothing here needs the test support.
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "photos/core/source-collection.h"
#include "photos/core/view-manager.h"
#include "photos/db/database-table.h"
#include "photos/main/app-dirs.h"
#include "photos/media/tests/test-media.h"
#include "photos/pages/checkerboard/checkerboard-page.h"
#include "photos/pages/checkerboard/thumbnail.h"
#include "photos/photo/photo.h"
#include "photos/photo/thumbnail-cache.h"

namespace GridTest {

// A library photo as far as the grid sees one: the real photo record, its thumbnails from the cache,
// and trash, offline and flag states in its row, each announced as the library's photos announce them.
class GridPhoto : public Photo, public Flaggable {
 public:
  explicit GridPhoto(PhotoRow row) : Photo(std::move(row)) {}

  bool is_flagged() const override { return is_flag_set(FLAG_FLAGGED); }
  void mark_flagged() override { add_flags(FLAG_FLAGGED, metadata("flagged")); }
  void mark_unflagged() override { remove_flags(FLAG_FLAGGED, metadata("flagged")); }
  bool is_trashed() const override { return is_flag_set(FLAG_TRASH); }
  void trash() override { add_flags(FLAG_TRASH, metadata("trashed")); }
  void untrash() override { remove_flags(FLAG_TRASH, metadata("trashed")); }
  bool is_offline() const override { return is_flag_set(FLAG_OFFLINE); }
  void mark_offline() override { add_flags(FLAG_OFFLINE, metadata("offline")); }
  void mark_online() override { remove_flags(FLAG_OFFLINE, metadata("offline")); }

  PixbufPtr get_thumbnail(int scale) override { return ThumbnailCache::fetch(*this, scale); }
  PixbufPtr create_thumbnail(int scale) override { return get_thumbnail(scale); }
  PixbufPtr get_preview_pixbuf(const Scaling&) override { return get_thumbnail(128); }
  // The grid writes no metadata into files.
  void apply_user_metadata_for_reimport(PhotoMetadata&) override {}
  bool has_user_generated_metadata() const override { return false; }
  void set_user_metadata_for_export(PhotoMetadata&) override {}

 private:
  static Alteration::Ptr metadata(const char* detail) { return Alteration::create("metadata", detail); }
};

class Sources : public SourceCollection {
 public:
  Sources() : SourceCollection("GridSources") {}
  bool holds_type_of_source(const DataSource&) const override { return true; }
};

// Every criterion, as the collection pages' filter.
class AllCriteriaFilter : public DefaultSearchViewFilter {
 public:
  int get_criteria() override { return SEARCH_FILTER_CRITERIA_ALL; }
};

class GridPage : public CheckerboardPage {
 public:
  GridPage() : CheckerboardPage("Grid") {
    get_checkerboard_layout().set_scale(Thumbnail::DEFAULT_SCALE);
    get_view()->install_view_filter(filter);
  }
  std::shared_ptr<SearchViewFilter> get_search_view_filter() override { return filter; }
  void on_item_activated(CheckerboardItem& item, Activator activator, const KeyboardModifiers&) override {
    activations.push_back(static_cast<Thumbnail&>(item).get_media_source()->get_name() + (activator == Activator::KEYBOARD ? " by key" : " by mouse"));
  }
  Gdk::CursorType page_cursor = Gdk::X_CURSOR;
  std::shared_ptr<AllCriteriaFilter> filter = std::make_shared<AllCriteriaFilter>();
  std::vector<std::string> activations;

 protected:
  void set_page_cursor(Gdk::CursorType type) override {
    page_cursor = type;
    CheckerboardPage::set_page_cursor(type);
  }
};

struct MediaMix {
  int photos = 0;
  int raw = 0;
  int videos = 0;
};

class Library {
 public:
  // Solid colours, one per photo in turn, so a picture of the page shows which tile is which.
  static constexpr guint32 COLORS[] = {0xc03020ff, 0x2080c0ff, 0x30a040ff, 0xd0a020ff};

  explicit Library(const std::string& dir) : dir_(dir) {
    // The badges come from the program's icon folder, here the one in the sources.
    AppDirs::init(std::string(PHOTOS_DATA_DIR) + "/halcyra-photos");
    photos_init();
    DatabaseTable::init(dir + "/photo.db");
    ThumbnailCache::init(dir + "/cache");
    make_thumbnails();
  }
  ~Library() {
    ThumbnailCache::wait_for_idle();
    DatabaseTable::terminate();
  }

  void make_thumbnails() {
    for (guint32 color : COLORS) {
      Thumbnails pair;
      for (auto [size, w, h] : {std::tuple{ThumbnailCacheSize::BIG, 360, 270}, {ThumbnailCacheSize::MEDIUM, 128, 96}}) {
        PixbufPtr pixbuf = PixbufPtr::adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, false, 8, w, h));
        gdk_pixbuf_fill(pixbuf.get(), color);
        pair.set(size, pixbuf);
      }
      thumbnails_.push_back(pair);
    }
  }

  // Titles "Photo N" (N from 0), exposure times a day apart, every third photo flagged and every
  // fifth rated N % 6 stars; RAW photos "Raw N", videos "Video N".
  void add(const MediaMix& mix) {
    DatabaseTable::begin_transaction();
    DataObjectList added;
    int n = static_cast<int>(photos.size());
    for (int i = 0; i < mix.photos + mix.raw; ++i, ++n) {
      bool raw = i >= mix.photos;
      PhotoRow row;
      row.master.filepath = dir_ + "/" + (raw ? "raw" : "photo") + std::to_string(n) + (raw ? ".cr2" : ".jpg");
      row.master.filesize = 4242;
      row.master.timestamp = 1650000000;
      row.master.file_format = raw ? PhotoFileFormat::RAW : PhotoFileFormat::JFIF;
      row.master.dim = Dimensions(4000, 3000);
      row.master.original_orientation = Orientation::TOP_LEFT;
      row.orientation = Orientation::TOP_LEFT;
      row.md5 = row.master.filepath;
      row.title = (raw ? "Raw " : "Photo ") + std::to_string(n);
      row.exposure_time = 1600000000 + int64_t(n) * 86400;
      row.rating = n % 5 == 0 ? rating_unserialize(n % 6) : Rating::UNRATED;
      if (n % 3 == 0) row.flags = Photo::FLAG_FLAGGED;
      const uint64_t flags = row.flags;
      PhotoID id = PhotoTable::get_instance()->add(row);
      if (flags) PhotoTable::get_instance()->replace_flags(id, flags);
      auto photo = std::make_shared<GridPhoto>(*PhotoTable::get_instance()->get_row(id));
      ThumbnailCache::import_thumbnails(*photo, thumbnails_[n % thumbnails_.size()], true);
      photos.push_back(photo);
      added.push_back(photo);
    }
    for (int i = 0; i < mix.videos; ++i) {
      auto video = std::make_shared<MediaTest::Video>(video_store_, dir_ + "/video" + std::to_string(i) + ".mp4",
                                                      ImportID(1), 0, "Video " + std::to_string(i));
      ThumbnailCache::import_thumbnails(*video, thumbnails_[i % thumbnails_.size()], true);
      videos.push_back(video);
      added.push_back(video);
    }
    DatabaseTable::commit_transaction();
    sources->add_many(added);
  }

  // The photos already in the table, as a program started on this library finds them.
  void load() {
    DataObjectList found;
    for (PhotoRow& row : PhotoTable::get_instance()->get_all()) {
      auto photo = std::make_shared<GridPhoto>(std::move(row));
      photos.push_back(photo);
      found.push_back(photo);
    }
    sources->add_many(found);
  }

  std::shared_ptr<Sources> sources = std::make_shared<Sources>();
  std::vector<std::shared_ptr<GridPhoto>> photos;
  std::vector<std::shared_ptr<MediaTest::Video>> videos;

 private:
  std::string dir_;
  std::vector<Thumbnails> thumbnails_;
  MediaTest::VideoStore video_store_;
};

}  // namespace GridTest
