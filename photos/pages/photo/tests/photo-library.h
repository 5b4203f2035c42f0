#pragma once
// A library of real JPEG files for the photo page: solid-colour pictures (so a drawn page shows which
// photo it is) recorded in a real photo table, with photos whose reads a test can hold back. The
// benchmark uses it too, so nothing here needs the test framework.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glibmm/miscutils.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "photos/core/source-collection.h"
#include "photos/db/database-table.h"
#include "photos/formats/photo-file-format.h"
#include "photos/photo/photo.h"

namespace PhotoPageTest {

// A gate that reads of the photos wait at while it is closed.
class Gate {
 public:
  void close() {
    std::lock_guard lock(mutex_);
    open_ = false;
  }
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    changed_.notify_all();
  }
  void pass() {
    std::unique_lock lock(mutex_);
    ++waiting_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_; });
    --waiting_;
  }
  // Blocks until `count` reads wait at the gate.
  void wait_for_waiting(int count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return waiting_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = true;
  int waiting_ = 0;
};

class LibraryPhoto : public Photo {
 public:
  explicit LibraryPhoto(PhotoRow row) : Photo(std::move(row)) {}

  PixbufPtr get_pixbuf(const Scaling& scaling) override {
    if (gate) gate->pass();
    ++reads;
    return Photo::get_pixbuf(scaling);
  }
  PixbufPtr get_thumbnail(int) override { return {}; }
  PixbufPtr create_thumbnail(int) override { return {}; }
  // A small, blurry stand-in of the picture from the thumbnail made at import, as the library's
  // photos give.
  PixbufPtr get_preview_pixbuf(const Scaling& scaling) override {
    ++preview_reads;
    if (!has_preview) return {};
    return scaling.perform_on_pixbuf(thumbnail.get(), GDK_INTERP_NEAREST, true);
  }
  bool is_trashed() const override { return false; }
  void trash() override {}
  void untrash() override {}
  bool is_offline() const override { return false; }
  void mark_offline() override {}
  void mark_online() override {}
  void apply_user_metadata_for_reimport(PhotoMetadata&) override {}
  bool has_user_generated_metadata() const override { return false; }
  void set_user_metadata_for_export(PhotoMetadata&) override {}

  PixbufPtr thumbnail;
  bool has_preview = true;
  std::shared_ptr<Gate> gate;
  std::atomic<int> reads{0};
  std::atomic<int> preview_reads{0};
};

class Sources : public SourceCollection {
 public:
  Sources() : SourceCollection("PhotoPageSources") {}
  bool holds_type_of_source(const DataSource&) const override { return true; }
};

class Library {
 public:
  static constexpr guint32 COLORS[] = {0xc03020ff, 0x2080c0ff, 0x30a040ff, 0xd0a020ff, 0x8040c0ff};

  explicit Library(std::string dir) : dir_(std::move(dir)) {
    photos_init();
    DatabaseTable::init(dir_ + "/photo.db");
  }
  ~Library() { DatabaseTable::terminate(); }

  // Writes dir/name as a JPEG of one colour and records it; `colour` indexes COLORS.
  std::shared_ptr<LibraryPhoto> add(const std::string& name, int width, int height, int colour) {
    std::string path = dir_ + "/" + name;
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, false, 8, width, height);
    gdk_pixbuf_fill(pixbuf, COLORS[colour % std::size(COLORS)]);
    gdk_pixbuf_save(pixbuf, path.c_str(), "jpeg", nullptr, "quality", "90", nullptr);
    g_object_unref(pixbuf);
    return record(path, Dimensions(width, height));
  }

  // Records a JPEG already on disk.
  std::shared_ptr<LibraryPhoto> record(const std::string& path, Dimensions dim) {
    PhotoRow row;
    row.master.filepath = path;
    row.master.file_format = PhotoFileFormat::JFIF;
    row.master.dim = dim;
    row.master.original_orientation = Orientation::TOP_LEFT;
    row.orientation = Orientation::TOP_LEFT;
    row.md5 = path;
    row.title = Glib::path_get_basename(path);
    PhotoID id = PhotoTable::get_instance()->add(row);
    auto photo = std::make_shared<LibraryPhoto>(*PhotoTable::get_instance()->get_row(id));
    photo->thumbnail = photo->Photo::get_pixbuf(Scaling::for_best_fit(64, false));
    photo->discard_prefetched(true);
    photos.push_back(photo);
    sources->add(photo);
    return photo;
  }

  // The photos already in the table, as a program started on this library finds them, each with a
  // plain grey thumbnail (so a preview on screen is told from the photo itself).
  void load() {
    PixbufPtr grey = PixbufPtr::adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, false, 8, 64, 48));
    gdk_pixbuf_fill(grey.get(), 0x808080ff);
    DataObjectList found;
    for (PhotoRow& row : PhotoTable::get_instance()->get_all()) {
      auto photo = std::make_shared<LibraryPhoto>(std::move(row));
      photo->thumbnail = grey;
      photos.push_back(photo);
      found.push_back(photo);
    }
    sources->add_many(found);
  }

  const std::string& dir() const { return dir_; }

  std::shared_ptr<Sources> sources = std::make_shared<Sources>();
  std::vector<std::shared_ptr<LibraryPhoto>> photos;

 private:
  std::string dir_;
};

}  // namespace PhotoPageTest
