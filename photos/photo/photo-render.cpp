// Drawing a photo from its files and edits, with the full-size source picture kept for a while so
// that the photo being viewed or edited is not decoded again on every render.
#include <glibmm/fileutils.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <list>
#include <optional>

#include "common/log.h"
#include "photos/formats/photo-file-adapter.h"
#include "photos/imaging/banded-scale.h"
#include "photos/imaging/image-utilities.h"
#include "photos/photo/photo.h"
#include "photos/threads/clock.h"

namespace {

std::mutex clock_mutex;
std::shared_ptr<Clock> prefetch_clock;

std::shared_ptr<Clock> clock_now() {
  std::lock_guard lock(clock_mutex);
  if (!prefetch_clock) prefetch_clock = Clock::main_loop();
  return prefetch_clock;
}

// The kept full-size pictures of every photo, most recently used first, so that a batch of edits over
// many photos does not keep one full-size picture per photo alive.
struct PrefetchBudget {
  std::mutex mutex;
  size_t budget = size_t(512) << 20;
  size_t total = 0;
  struct Entry {
    const Photo* photo;
    std::weak_ptr<DataObject> owner;
    size_t bytes;
  };
  std::list<Entry> entries;

  void forget(const Photo* photo) {
    std::lock_guard lock(mutex);
    for (auto it = entries.begin(); it != entries.end(); ++it)
      if (it->photo == photo) {
        total -= it->bytes;
        entries.erase(it);
        return;
      }
  }
  void touch(const Photo* photo) {
    std::lock_guard lock(mutex);
    for (auto it = entries.begin(); it != entries.end(); ++it)
      if (it->photo == photo) {
        entries.splice(entries.begin(), entries, it);
        return;
      }
  }
  // The photos to drop so that the new picture fits, least recently used first.
  std::vector<std::shared_ptr<DataObject>> add(const Photo* photo, std::weak_ptr<DataObject> owner, size_t bytes) {
    std::lock_guard lock(mutex);
    entries.push_front({photo, std::move(owner), bytes});
    total += bytes;
    std::vector<std::shared_ptr<DataObject>> victims;
    size_t over = total > budget ? total - budget : 0;
    for (auto it = entries.rbegin(); over > 0 && it != entries.rend(); ++it) {
      if (it->photo == photo) continue;
      if (auto victim = it->owner.lock()) victims.push_back(victim);
      over = it->bytes >= over ? 0 : over - it->bytes;
    }
    return victims;
  }
};

PrefetchBudget& budget() {
  static PrefetchBudget instance;
  return instance;
}

size_t pixbuf_bytes(GdkPixbuf* pixbuf) { return gdk_pixbuf_get_byte_length(pixbuf); }

// A file as it was when read: the same name can come to hold another file (a save renames one over
// it) or other bytes (a program writing in place), which its size and time in seconds can hide.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  int64_t modified_ns = 0, changed_ns = 0;
  bool operator==(const FileIdentity&) const = default;

  static std::optional<FileIdentity> of(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return std::nullopt;
    return FileIdentity{info.st_dev, info.st_ino, info.st_size,
                        int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
                        int64_t(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec};
  }
};

// The last few pictures decoded smaller than their files, as decoded, so that the next render of one
// at that size or smaller (the render after an edit, the unedited view, an enhancement's analysis)
// is not decoded again. An entry holds for the file as the photo knows it: its path, size and time.
// A read under way is known too, so that a render it will serve waits for it instead of decoding the
// file a second time beside it.
struct ReducedReads {
  static constexpr size_t kBudget = size_t(48) << 20;
  struct Key {
    std::string path;
    Dimensions raw;
    int64_t filesize = 0, timestamp = 0;
    bool operator==(const Key&) const = default;
  };
  struct Entry {
    const Photo* photo;
    std::weak_ptr<DataObject> owner;
    Key key;
    PixbufPtr picture;
    // Read ahead of the render it is for, at the decoder's own size: that render's picture, resampled
    // from it, takes its place.
    bool ahead = false;
    std::optional<FileIdentity> file;  // as it was before it was read
  };
  struct Reading {
    const Photo* photo;
    Key key;
    Dimensions size;
    std::optional<FileIdentity> file;
  };
  using Ticket = std::list<Reading>::iterator;
  std::mutex mutex;
  std::condition_variable settled;
  std::list<Entry> entries;  // the most recently read first
  std::list<Reading> readings;
  size_t total = 0;

  // A picture of its own at `wanted`, or none; a read under way that will give one is waited for.
  // Without either, the caller's `reading` is marked under way (until `end`) in the same hold of the
  // lock, so that no render in between misses both.
  PixbufPtr find(const Photo* photo, const Key& key, Dimensions wanted, Reading reading,
                 std::optional<Ticket>& ticket) {
    PixbufPtr kept;
    bool ahead = false;
    {
      std::unique_lock lock(mutex);
      for (;;) {
        for (auto it = entries.begin(); it != entries.end(); ++it)
          if (it->photo == photo && !it->owner.expired() && it->key == key) {
            if (covers(Dimensions::for_pixbuf(it->picture.get()), wanted)) {
              kept = it->picture;
              ahead = it->ahead;
              entries.splice(entries.begin(), entries, it);
            }
            break;
          }
        if (kept || std::none_of(readings.begin(), readings.end(), [&](const Reading& r) {
              return r.photo == photo && r.key == key && covers(r.size, wanted);
            }))
          break;
        settled.wait(lock);
      }
      if (!kept) {
        ticket = readings.insert(readings.end(), std::move(reading));
        return {};
      }
    }
    if (Dimensions::for_pixbuf(kept.get()) == wanted) return PixbufPtr::adopt(gdk_pixbuf_copy(kept.get()));
    PixbufPtr scaled = scale_pixbuf_in_bands(kept.get(), wanted.width, wanted.height, GDK_INTERP_BILINEAR);
    if (ahead && scaled) replace_ahead(photo, kept.get(), scaled.get());
    return scaled;
  }
  // The read of `ticket` is over; what it decoded, if anything, is kept under the key it has now.
  void end(Ticket ticket, std::weak_ptr<DataObject> owner, GdkPixbuf* picture, bool ahead) {
    PixbufPtr copy = picture ? PixbufPtr::adopt(gdk_pixbuf_copy(picture)) : PixbufPtr();
    {
      std::lock_guard lock(mutex);
      const Reading read = *ticket;
      readings.erase(ticket);
      if (copy && pixbuf_bytes(copy.get()) <= kBudget / 4) {
        drop_locked(read.photo);
        total += pixbuf_bytes(copy.get());
        entries.push_front({read.photo, std::move(owner), read.key, std::move(copy), ahead, read.file});
        while (total > kBudget) {
          total -= pixbuf_bytes(entries.back().picture.get());
          entries.pop_back();
        }
      }
    }
    settled.notify_all();
  }
  // Drops the photo's reads but those of a file that is still as it was read, which now go by the
  // photo's size and time of it: the first look at a photo reads its file's header again, which
  // tells them, and leaves its picture as it was.
  void forget(const Photo* photo, int64_t filesize, int64_t timestamp) {
    std::vector<std::pair<std::string, std::optional<FileIdentity>>> reads;
    {
      std::lock_guard lock(mutex);
      for (const Entry& entry : entries)
        if (entry.photo == photo) reads.emplace_back(entry.key.path, entry.file);
      for (const Reading& reading : readings)
        if (reading.photo == photo) reads.emplace_back(reading.key.path, reading.file);
    }
    // Looked at outside the lock, which renders on other threads take.
    std::vector<std::pair<std::string, FileIdentity>> unchanged;
    for (const auto& [path, file] : reads)
      if (file && FileIdentity::of(path) == file) unchanged.emplace_back(path, *file);
    const auto still = [&](const std::string& path, const std::optional<FileIdentity>& file) {
      return file && std::find(unchanged.begin(), unchanged.end(), std::pair(path, *file)) != unchanged.end();
    };
    {
      std::lock_guard lock(mutex);
      for (auto it = entries.begin(); it != entries.end();) {
        if (it->photo != photo) {
          ++it;
        } else if (still(it->key.path, it->file)) {
          it->key.filesize = filesize;
          it->key.timestamp = timestamp;
          ++it;
        } else {
          total -= pixbuf_bytes(it->picture.get());
          it = entries.erase(it);
        }
      }
      for (Reading& reading : readings)
        if (reading.photo == photo && still(reading.key.path, reading.file)) {
          reading.key.filesize = filesize;
          reading.key.timestamp = timestamp;
        }
    }
    settled.notify_all();
  }

 private:
  static bool covers(const Dimensions& size, const Dimensions& wanted) {
    return size.width >= wanted.width && size.height >= wanted.height;
  }
  void replace_ahead(const Photo* photo, GdkPixbuf* was, GdkPixbuf* render) {
    PixbufPtr copy = PixbufPtr::adopt(gdk_pixbuf_copy(render));
    if (!copy) return;
    std::lock_guard lock(mutex);
    for (Entry& entry : entries)
      if (entry.photo == photo && entry.picture.get() == was && entry.ahead) {
        total = total - pixbuf_bytes(was) + pixbuf_bytes(copy.get());
        entry.picture = std::move(copy);
        entry.ahead = false;
        return;
      }
  }
  void drop_locked(const Photo* photo) {
    for (auto it = entries.begin(); it != entries.end();)
      if (it->photo == photo || it->owner.expired()) {
        total -= pixbuf_bytes(it->picture.get());
        it = entries.erase(it);
      } else {
        ++it;
      }
  }
};

ReducedReads& reduced_reads() {
  static auto* instance = new ReducedReads;  // outlives the photos that worker threads still render
  return *instance;
}

// The size to decode `raw` at for a render shown at `viewport` (of the picture sized `full` once
// edited), or none when the render needs the whole picture. Without a crop or a turn by an angle the
// picture decoded is the one shown, turned, so it is decoded at the very size shown: a second
// resampling by a pixel or two would cost a pass over it and soften it.
std::optional<Dimensions> reduced_size_shown(const Dimensions& raw, const Dimensions& full,
                                             const Dimensions& viewport, bool reframed,
                                             Orientation orientation) {
  if (!reframed) {
    const Dimensions wanted = orientation_derotate_dimensions(orientation, viewport);
    if (!wanted.has_area() || wanted.width > raw.width || wanted.height > raw.height || wanted == raw)
      return std::nullopt;
    return wanted;
  }
  const double f = std::max(double(viewport.width) / full.width, double(viewport.height) / full.height);
  if (f >= 1.0) return std::nullopt;
  return Dimensions(std::max(1, int(std::lround(raw.width * f))),
                    std::max(1, int(std::lround(raw.height * f))));
}

void red_reduce_pixel(GdkPixbuf* pixbuf, int x, int y) {
  int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
  if (x < 0 || x >= w || y < 0 || y >= h) return;
  guchar* p = gdk_pixbuf_get_pixels(pixbuf) + y * gdk_pixbuf_get_rowstride(pixbuf) +
              x * gdk_pixbuf_get_n_channels(pixbuf);
  p[0] = static_cast<guchar>((p[1] + p[2]) / 2);
}

void do_redeye(GdkPixbuf* pixbuf, int cx, int cy, int r) {
  if (r <= 0) return;
  int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
  auto half_width = [r](int d) { return static_cast<int>(r * std::cos(std::asin(double(d) / r)) + 0.5); };
  for (int y = std::max(0, cy - r); y <= std::min(cy + r, h - 1); y++) {
    int half = half_width(std::abs(y - cy));
    for (int x = std::max(0, cx - half); x <= std::min(cx + half, w - 1); x++) red_reduce_pixel(pixbuf, x, y);
  }
}

struct RedeyeInstance {
  int x, y, radius;
};

std::vector<RedeyeInstance> redeye_instances(const KeyValueMap* group) {
  std::vector<RedeyeInstance> instances;
  if (!group) return instances;
  int n = group->get_int("num_points", 0);
  for (int i = 0; i < n; i++) {
    std::string index = std::to_string(i);
    if (!group->has_key("center" + index) || !group->has_key("radius" + index)) return {};
    auto center = group->get_point("center" + index, {});
    instances.push_back({center.x, center.y, group->get_int("radius" + index, 0)});
  }
  return instances;
}

PixbufPtr crop_pixbuf(GdkPixbuf* pixbuf, Box crop) {
  int W = gdk_pixbuf_get_width(pixbuf), H = gdk_pixbuf_get_height(pixbuf);
  int left = crop.left >= W - 1 ? W - 2 : std::max(crop.left, 0);
  int top = crop.top >= H - 1 ? H - 2 : std::max(crop.top, 0);
  left = std::max(left, 0);
  top = std::max(top, 0);
  int right = crop.right >= W ? W - 1 : (crop.right <= left ? left + 1 : crop.right);
  int bottom = crop.bottom >= H ? H - 1 : (crop.bottom <= top ? top + 1 : crop.bottom);
  right = std::min(right, W - 1);
  bottom = std::min(bottom, H - 1);
  GdkPixbuf* sub = gdk_pixbuf_new_subpixbuf(pixbuf, left, top, right - left + 1, bottom - top + 1);
  PixbufPtr copy = PixbufPtr::adopt(gdk_pixbuf_copy(sub));
  g_object_unref(sub);
  return copy;
}

}  // namespace

std::shared_ptr<Clock> Photo::clock() { return clock_now(); }

void Photo::set_clock(std::shared_ptr<Clock> clock) {
  std::lock_guard lock(clock_mutex);
  prefetch_clock = std::move(clock);
}

void Photo::set_prefetch_budget(size_t bytes) {
  std::lock_guard lock(budget().mutex);
  budget().budget = bytes;
}

size_t Photo::get_prefetched_bytes() {
  std::lock_guard lock(budget().mutex);
  return budget().total;
}

std::shared_ptr<PhotoFileReader> Photo::reader_for_mode(BackingFetchMode mode) const {
  switch (mode) {
    case BackingFetchMode::SOURCE:
    case BackingFetchMode::BASELINE:
      return get_source_reader();
    case BackingFetchMode::MASTER:
      return get_master_reader();
    case BackingFetchMode::UNMODIFIED: {
      std::lock_guard lock(readers_lock_);
      return get_master_file_format() == PhotoFileFormat::RAW && developer_reader_ ? developer_reader_
                                                                                   : master_reader_;
    }
  }
  HLOG_CRITICAL("Unknown backing fetch mode %d", static_cast<int>(mode));
  return nullptr;
}

bool Photo::calculate_pixbuf_dimensions(const Scaling& scaling, unsigned exceptions, Dimensions* decode,
                                        Dimensions* viewport) const {
  std::lock_guard lock(row_lock_);
  Dimensions raw = backing_photo_row_.dim;
  if (scaling.is_unscaled() || !raw.has_area()) {
    *decode = *viewport = raw;
    return false;
  }
  bool rotate = photo_exception_allows(exceptions, PHOTO_EXCEPTION_ORIENTATION);
  *decode = *viewport = Dimensions();
  if (photo_exception_allows(exceptions, PHOTO_EXCEPTION_CROP))
    if (auto crop = get_raw_crop()) {
      // A cropped view decodes the whole picture at the crop's scale, so the crop needs no second
      // resampling.
      Box box = rotate ? orientation_rotate_box(row_.orientation, raw, *crop) : *crop;
      Dimensions uncropped = rotate ? orientation_rotate_dimensions(row_.orientation, raw) : raw;
      Dimensions crop_dim = box.get_dimensions();
      Box scaled_box = box.get_scaled(scaling.get_scaled_dimensions(crop_dim));
      *viewport = scaled_box.get_dimensions();
      if (crop_dim.width <= scaled_box.get_width() && crop_dim.height <= scaled_box.get_height()) {
        *decode = raw;
        *viewport = crop_dim;
        return false;
      }
      Dimensions similar = uncropped.get_scaled_similar(crop_dim, scaled_box.get_dimensions());
      *decode = rotate ? orientation_derotate_dimensions(row_.orientation, similar) : similar;
    }
  if (!decode->has_area()) {
    Dimensions shown = rotate ? orientation_rotate_dimensions(row_.orientation, raw) : raw;
    *viewport = scaling.get_scaled_dimensions(shown);
    *decode = rotate ? orientation_derotate_dimensions(row_.orientation, *viewport) : *viewport;
  }
  if (decode->width >= raw.width && decode->height >= raw.height) {
    // Never decoded larger than the file is.
    *decode = raw;
    return false;
  }
  return true;
}

PixbufPtr Photo::read_reduced(const std::shared_ptr<PhotoFileReader>& reader, const Dimensions& raw,
                              const Dimensions& wanted, bool ahead) {
  ReducedReads::Key key{reader->get_filepath(), raw};
  {
    std::lock_guard lock(row_lock_);
    key.filesize = backing_photo_row_.filesize;
    key.timestamp = backing_photo_row_.timestamp;
  }
  std::optional<ReducedReads::Ticket> ticket;
  ReducedReads::Reading reading{this, key, wanted, FileIdentity::of(key.path)};
  if (PixbufPtr kept = reduced_reads().find(this, key, wanted, std::move(reading), ticket)) return kept;
  PixbufPtr picture;
  try {
    picture = reader->scaled_read(raw, wanted);
  } catch (...) {
    reduced_reads().end(*ticket, {}, nullptr, false);
    throw;
  }
  reduced_reads().end(*ticket, weak_from_this(), picture.get(), ahead);
  return picture;
}

void Photo::read_ahead(const Scaling& scaling) {
  Dimensions full, raw;
  Orientation orientation;
  bool reframed = false;
  {
    std::lock_guard lock(row_lock_);
    full = get_dimensions(PHOTO_EXCEPTION_NONE);
    raw = backing_photo_row_.dim;
    orientation = row_.orientation;
    reframed = get_raw_crop() || get_straighten();
  }
  if (reframed || !raw.has_area() || !full.has_area() || has_prefetched()) return;
  std::optional<Dimensions> wanted =
      reduced_size_shown(raw, full, scaling.get_scaled_dimensions(full), false, orientation);
  auto reader = wanted ? get_source_reader() : nullptr;
  if (!reader) return;
  if (std::optional<Dimensions> native = reader->reduced_size(raw, *wanted))
    read_reduced(reader, raw, *native, true);
}

PixbufPtr Photo::load_raw_pixbuf(const Scaling& scaling, unsigned exceptions, BackingFetchMode mode) {
  auto reader = reader_for_mode(mode);
  if (!reader) return {};
  Dimensions decode, viewport;
  if (!calculate_pixbuf_dimensions(scaling, exceptions, &decode, &viewport)) return reader->unscaled_read();
  return read_reduced(reader, get_raw_dimensions(), decode);
}

PixbufPtr Photo::get_untransformed_pixbuf(const Scaling& scaling, bool rotate, BackingFetchMode mode) {
  Orientation original = get_original_orientation();
  PixbufPtr picture = load_raw_pixbuf(scaling, PHOTO_EXCEPTION_NONE, mode);
  if (!picture) throw Glib::FileError(Glib::FileError::NO_SUCH_ENTITY, "No reader for " + to_string());
  return rotate ? orientation_rotate_pixbuf(original, picture.get()) : picture;
}

PixbufPtr Photo::get_master_pixbuf(const Scaling& scaling, bool rotate) {
  return get_untransformed_pixbuf(scaling, rotate, BackingFetchMode::MASTER);
}

PixbufPtr Photo::get_unmodified_pixbuf(const Scaling& scaling, bool rotate) {
  return get_untransformed_pixbuf(scaling, rotate, BackingFetchMode::UNMODIFIED);
}

bool Photo::has_prefetched() const {
  std::lock_guard lock(prefetch_lock_);
  return static_cast<bool>(prefetched_);
}

void Photo::populate_prefetched() {
  std::vector<std::shared_ptr<DataObject>> victims;
  {
    std::lock_guard lock(prefetch_lock_);
    if (prefetched_) return;
    PixbufPtr picture = load_raw_pixbuf(Scaling::for_original(), PHOTO_EXCEPTION_ALL, BackingFetchMode::SOURCE);
    if (!picture) throw Glib::FileError(Glib::FileError::NO_SUCH_ENTITY, "No reader for " + to_string());
    auto clock = clock_now();
    prefetched_ = picture;
    prefetch_used_ms_ = clock->now_ms();
    victims = budget().add(this, weak_from_this(), pixbuf_bytes(picture.get()));
    // The check holds the photo until it stops.
    auto self = weak_from_this().lock();
    prefetch_timer_ = clock->add_timeout(G_PRIORITY_DEFAULT, PREFETCH_CHECK_MS, [this, self] {
      return discard_prefetched(false);
    });
    HLOG_DEBUG("spawning new precache timeout for %s", to_string().c_str());
  }
  // Taken outside this photo's lock: two renders evicting each other must not wait on each other.
  for (const auto& victim : victims) static_cast<Photo*>(victim.get())->discard_prefetched(true);
}

PixbufPtr Photo::get_prefetched_copy() {
  std::lock_guard lock(prefetch_lock_);
  try {
    populate_prefetched();
  } catch (const Glib::Error&) {
    HLOG_WARNING("raw pixbuf for %s could not be loaded", to_string().c_str());
    return {};
  }
  return prefetched_ ? PixbufPtr::adopt(gdk_pixbuf_copy(prefetched_.get())) : PixbufPtr();
}

bool Photo::discard_prefetched(bool immediate) {
  // Every reason to drop the kept picture at once is one to drop the smaller ones too, but for those
  // of a file that is still as it was read.
  if (immediate) {
    int64_t filesize, timestamp;
    {
      std::lock_guard lock(row_lock_);
      filesize = backing_photo_row_.filesize;
      timestamp = backing_photo_row_.timestamp;
    }
    reduced_reads().forget(this, filesize, timestamp);
  }
  unsigned timer = 0;
  {
    std::lock_guard lock(prefetch_lock_);
    if (!prefetch_used_ms_) return false;
    if (!immediate && clock_now()->now_ms() - *prefetch_used_ms_ <= PREFETCH_IDLE_MS) return true;
    HLOG_DEBUG("pipeline not run in over %d seconds or got immediate command, discarding cached original for %s",
               static_cast<int>(PREFETCH_IDLE_MS / 1000), to_string().c_str());
    prefetched_ = {};
    prefetch_used_ms_.reset();
    budget().forget(this);
    if (immediate) timer = std::exchange(prefetch_timer_, 0);
    else prefetch_timer_ = 0;
  }
  if (timer) clock_now()->remove(timer);
  return false;
}

PixbufPtr Photo::get_pixbuf_with_options(const Scaling& scaling, unsigned exceptions, BackingFetchMode mode,
                                         bool keep) {
  develop_on_demand(mode);
  Dimensions viewport, full, raw;
  std::vector<RedeyeInstance> redeye;
  std::optional<Box> crop;
  std::optional<double> angle;
  std::shared_ptr<PixelTransformer> transformer;
  Orientation orientation;
  {
    std::lock_guard lock(row_lock_);
    full = get_dimensions(exceptions);
    viewport = scaling.get_scaled_dimensions(full);
    redeye = redeye_instances(get_transformation("redeye").get());
    crop = get_raw_crop();
    angle = get_straighten();
    if (has_color_adjustments()) transformer = get_pixel_transformer();
    orientation = row_.orientation;
    raw = backing_photo_row_.dim;
  }

  // A small render of a photo nobody keeps at full size decodes at reduced scale, and keeps nothing.
  PixbufPtr picture;
  if (!scaling.is_unscaled() && raw.has_area() && full.has_area() && !has_prefetched()) {
    const bool reframed = (photo_exception_allows(exceptions, PHOTO_EXCEPTION_CROP) && crop) ||
                          (photo_exception_allows(exceptions, PHOTO_EXCEPTION_STRAIGHTEN) && angle);
    std::optional<Dimensions> wanted = reduced_size_shown(
        raw, full, viewport, reframed,
        photo_exception_allows(exceptions, PHOTO_EXCEPTION_ORIENTATION) ? orientation
                                                                        : Orientation::TOP_LEFT);
    if (wanted)
      if (auto reader = get_source_reader()) picture = read_reduced(reader, raw, *wanted);
  }
  if (!picture && !keep && !has_prefetched()) {
    // Decoded for this render alone, into the picture it changes: nothing kept, no copy made.
    picture = load_raw_pixbuf(Scaling::for_original(), PHOTO_EXCEPTION_ALL, BackingFetchMode::SOURCE);
  }
  if (!picture) {
    populate_prefetched();
    std::lock_guard lock(prefetch_lock_);
    if (prefetched_) picture = PixbufPtr::adopt(gdk_pixbuf_copy(prefetched_.get()));
    if (!picture) throw Glib::FileError(Glib::FileError::FAILED, "No picture for " + to_string());
    prefetch_used_ms_ = clock_now()->now_ms();
    budget().touch(this);
    HLOG_DEBUG("pipeline being run against %s, timer restarted.", to_string().c_str());
  }
  double fx = raw.has_area() ? double(gdk_pixbuf_get_width(picture.get())) / raw.width : 1.0;
  double fy = raw.has_area() ? double(gdk_pixbuf_get_height(picture.get())) / raw.height : 1.0;
  bool reduced = std::abs(fx - 1.0) > 1e-9 || std::abs(fy - 1.0) > 1e-9;

  if (photo_exception_allows(exceptions, PHOTO_EXCEPTION_REDEYE))
    for (const auto& eye : redeye)
      do_redeye(picture.get(), int(std::lround(eye.x * fx)), int(std::lround(eye.y * fy)),
                reduced ? std::max(1, int(std::lround(eye.radius * (fx + fy) / 2))) : eye.radius);
  if (photo_exception_allows(exceptions, PHOTO_EXCEPTION_STRAIGHTEN) && angle)
    picture = rotate_arb(picture.get(), *angle);
  if (photo_exception_allows(exceptions, PHOTO_EXCEPTION_CROP) && crop) {
    Box box = *crop;
    if (reduced) {
      box.left = int(std::floor(box.left * fx));
      box.top = int(std::floor(box.top * fy));
      box.right = int(std::floor((box.right + 1) * fx)) - 1;
      box.bottom = int(std::floor((box.bottom + 1) * fy)) - 1;
    }
    picture = crop_pixbuf(picture.get(), box);
  }
  if (photo_exception_allows(exceptions, PHOTO_EXCEPTION_ORIENTATION))
    picture = orientation_rotate_pixbuf(orientation, picture.get());
  if (Dimensions::for_pixbuf(picture.get()) != viewport && viewport.has_area())
    picture = scale_pixbuf_in_bands(picture.get(), viewport.width, viewport.height, GDK_INTERP_BILINEAR);
  if (photo_exception_allows(exceptions, PHOTO_EXCEPTION_ADJUST) && transformer)
    transform_pixbuf_in_bands(*transformer, picture.get());
  return picture;
}
