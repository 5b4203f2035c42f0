/*
 * Serves thumbnails in two sizes from files on disk, with a memory store per size that evicts the
 * least recently used. Memory is keyed by source id, files by representative id. A fetch tries
 * memory first and then the file; the asynchronous one reads and scales in a job on the shared
 * pool and fills memory when the job completes. Imports only write files, while replace() also
 * refreshes memory. init() has to come first, since the two caches and the pool start out empty.
 */
#include "photos/photo/thumbnail-cache.h"

#include <giomm/file.h>
#include <glib/gstdio.h>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>

#include <list>
#include <mutex>
#include <unordered_map>

#include "common/log.h"
#include "photos/formats/photo-file-adapter.h"
#include "photos/imaging/image-utilities.h"
#include "photos/photo/photo.h"
#include "photos/threads/background-job.h"
#include "photos/threads/workers.h"

int thumbnail_cache_size_get_scale(ThumbnailCacheSize size) { return static_cast<int>(size); }
Scaling thumbnail_cache_size_get_scaling(int size) { return Scaling::for_best_fit(size, true); }
int thumbnail_cache_size_get_best_size(int scale) { return scale <= 128 ? 128 : 360; }

namespace ThumbnailCache {
namespace {

// Loops over both sizes take 360 first. A third size would also need a cache in init(), a branch
// in cache_for() and a place in the check of cache_of_size().
constexpr int SIZES[] = {360, 128};

// The public methods take mutex_ themselves and it is not recursive, so code that already holds it
// must call remove_locked() instead of remove().
class Cache {
 public:
  Cache(int size, std::string dir, uint64_t max_bytes) : size(size), dir(std::move(dir)), max_bytes_(max_bytes) {}

  const int size;
  const std::string dir;

  // Evicts by last use: a read brings an entry to the front as a store does.
  void store(const std::string& name, const PixbufPtr& pixbuf) {
    std::lock_guard lock(mutex_);
    if (max_bytes_ == 0) return;
    // Dropping the old entry first keeps cached_ from counting a name twice, and a pixbuf refused
    // below for its size leaves no outdated one behind.
    remove_locked(name);
    // A 360 by 360 pixbuf with four bytes a pixel takes 1440 * 360 = 518,400 bytes, just under the
    // 524,288 of MAX_ENTRY_BYTES.
    int64_t bytes = int64_t(gdk_pixbuf_get_rowstride(pixbuf.get())) * gdk_pixbuf_get_height(pixbuf.get());
    if (bytes > MAX_ENTRY_BYTES) {
      HLOG_DEBUG("Persistent thumbnail [%s] too large to cache in memory", name.c_str());
      return;
    }
    lru_.push_front(name);
    map_[name] = {pixbuf, bytes, lru_.begin()};
    cached_ += bytes;
    while (cached_ > int64_t(max_bytes_) && !lru_.empty()) remove_locked(lru_.back());
  }
  PixbufPtr fetch(const std::string& name) {
    std::lock_guard lock(mutex_);
    auto found = map_.find(name);
    if (found == map_.end()) return {};
    // splice moves the node without copying it, so the stored position stays valid.
    lru_.splice(lru_.begin(), lru_, found->second.position);
    return found->second.pixbuf;
  }
  bool remove(const std::string& name) {
    std::lock_guard lock(mutex_);
    return remove_locked(name);
  }
  int64_t cached_bytes() {
    std::lock_guard lock(mutex_);
    return cached_;
  }
  void set_limit(uint64_t bytes) {
    std::lock_guard lock(mutex_);
    max_bytes_ = bytes;
    while (cached_ > int64_t(max_bytes_) && !lru_.empty()) remove_locked(lru_.back());
  }

 private:
  struct Entry {
    PixbufPtr pixbuf;
    int64_t bytes;
    std::list<std::string>::iterator position;
  };
  // Needs mutex_ held. The eviction loops pass lru_.back() itself as the name, which dies with its
  // list node, so the map entry is erased through the iterator and not by name.
  bool remove_locked(const std::string& name) {
    auto found = map_.find(name);
    if (found == map_.end()) return false;
    cached_ -= found->second.bytes;
    lru_.erase(found->second.position);
    map_.erase(found);
    return true;
  }

  std::mutex mutex_;
  uint64_t max_bytes_;
  std::unordered_map<std::string, Entry> map_;
  std::list<std::string> lru_;
  // Sum of the bytes of the entries in map_; it has to change together with map_ and lru_, which
  // hold the same names.
  int64_t cached_ = 0;
};

// Guards the three pointers below, not what they point to. Callers copy a pointer under the lock
// and use the copy after releasing it, so disk work does not hold up other lookups.
std::mutex unit_mutex;
std::shared_ptr<Cache> big, small;
std::shared_ptr<Workers> pool;

std::shared_ptr<Cache> cache_for(int scale) {
  std::lock_guard lock(unit_mutex);
  auto cache = thumbnail_cache_size_get_best_size(scale) == 128 ? small : big;
  if (!cache) HLOG_FATAL("the thumbnail cache is not initialised");
  return cache;
}

// Stricter than cache_for(): a size of 200 is a fatal error here, where a scale of 200 is served
// from the 360 cache.
std::shared_ptr<Cache> cache_of_size(int size) {
  if (size != 128 && size != 360) HLOG_FATAL("Unknown thumbnail size %d", size);
  return cache_for(size);
}

std::string file_of(const Cache& cache, ThumbnailSource& source) {
  PhotoFileFormat format = source.get_preferred_thumbnail_format();
  return Glib::build_filename(cache.dir, photo_file_format_get_default_basename(format, source.get_representative_id()));
}

PixbufPtr read_pixbuf(const Cache& cache, ThumbnailSource& source) {
  auto reader = photo_file_format_create_reader(source.get_preferred_thumbnail_format(), file_of(cache, source));
  return reader->unscaled_read();
}

void save(const Cache& cache, ThumbnailSource& source, GdkPixbuf* pixbuf) {
  auto writer = photo_file_format_create_writer(source.get_preferred_thumbnail_format(), file_of(cache, source));
  writer->write(pixbuf, JpegQuality(JPEG_QUALITY));
}

// A file that is not there is no error, which lets a forced import call this for a new item.
void remove_from(Cache& cache, ThumbnailSource& source) {
  cache.remove(source.get_source_id());
  g_unlink(file_of(cache, source).c_str());
}

bool is_file_error(const Glib::Error& error) {
  return error.domain() == G_FILE_ERROR || error.domain() == G_IO_ERROR;
}

// One queued fetch: execute() fills the result fields on a worker, then complete() hands them to
// the callback. The job shares ownership of cache and source, so both live until it is done.
class FetchJob : public BackgroundJob {
 public:
  FetchJob(std::shared_ptr<Cache> cache, std::shared_ptr<ThumbnailSource> source, Dimensions dim,
           GdkInterpType interp, FetchCallback callback, PixbufPtr unscaled,
           const Glib::RefPtr<Gio::Cancellable>& cancellable)
      : BackgroundJob({}, [](BackgroundJob& job) { static_cast<FetchJob&>(job).complete(); }, cancellable),
        cache_(std::move(cache)),
        name_(source->get_source_id()),
        source_(std::move(source)),
        dim_(dim),
        interp_(interp),
        callback_(std::move(callback)),
        unscaled_(std::move(unscaled)) {
    set_completion_priority(-100);
  }

  // GDK numbers NEAREST 0, TILES 1, BILINEAR 2 and HYPER 3, so the two crude ones get HIGH. A
  // plain fetch_async() asks for HYPER and gets NORMAL.
  int get_priority() const override { return interp_ < GDK_INTERP_BILINEAR ? HIGH : NORMAL; }

  void execute() override {
    // A memory hit of the wrong size arrives as unscaled_ and spares the read.
    if (!unscaled_) {
      try {
        unscaled_ = read_pixbuf(*cache_, *source_);
        fetched_ = true;
      } catch (const Glib::Error& error) {
        if (is_file_error(error)) regenerate(error);
        else error_ = error;
        return;
      }
    }
    // Checked again after the read, so a request dropped meanwhile costs no scaling.
    if (is_cancelled()) return;
    if (dim_.has_area()) {
      Dimensions dim = dim_;
      scaled_ = resize_pixbuf(unscaled_.get(), dim, interp_);
    } else {
      scaled_ = unscaled_;
    }
  }

 private:
  // A source that is not a Photo keeps the file error; a photo that fails as well reports its own
  // error in its place.
  void regenerate(const Glib::Error& error) {
    auto photo = std::dynamic_pointer_cast<Photo>(source_);
    if (!photo) {
      error_ = error;
      return;
    }
    try {
      int width = dim_.has_area() ? dim_.width : cache_->size;
      unscaled_ = photo->get_pixbuf(Scaling::for_best_fit(width, true));
      // Views and collections change on the main loop only.
      notify([photo](BackgroundJob&, const std::shared_ptr<NotificationObject>&) {
        photo->notify_altered(Alteration::create("image", "thumbnail"));
      });
    } catch (const Glib::Error& failure) {
      error_ = failure;
    }
  }

  void complete() {
    // fetched_ is set for pixels read from the file; a hit passed in is in memory already.
    if (unscaled_ && fetched_) cache_->store(name_, unscaled_);
    callback_(scaled_, unscaled_, dim_, interp_, error_);
  }

  std::shared_ptr<Cache> cache_;
  // Must stay declared before source_: members are initialised in this order, and the id is read
  // before source is moved from.
  std::string name_;
  std::shared_ptr<ThumbnailSource> source_;
  Dimensions dim_;
  GdkInterpType interp_;
  FetchCallback callback_;
  PixbufPtr unscaled_, scaled_;
  std::optional<Glib::Error> error_;
  bool fetched_ = false;
};

}  // namespace

void init(const std::string& cache_dir) {
  auto make = [&](int size, uint64_t limit) {
    std::string dir = Glib::build_filename(cache_dir, "thumbs", "thumbs" + std::to_string(size));
    g_mkdir_with_parents(dir.c_str(), 0700);
    return std::make_shared<Cache>(size, dir, limit);
  };
  auto workers = std::make_shared<Workers>(Workers::threads_per_cpu(1, Workers::UNLIMITED_THREADS), true);
  std::lock_guard lock(unit_mutex);
  pool = workers;
  // The limits are 40 MiB and 30 MiB. The latter is 31,457,280 bytes, room for 640 square
  // thumbnails of 128 * 3 * 128 = 49,152 bytes.
  big = make(360, 40ull << 20);
  small = make(128, 30ull << 20);
}

void terminate() {}

// Without force a size whose file exists is left alone, so a call can fill in just the missing
// one. A source that is not a PhotoSource makes the cast throw std::bad_cast.
void import_from_source(ThumbnailSource& source, bool force) {
  HLOG_DEBUG("import from source: %s", source.to_string().c_str());
  auto& photo = dynamic_cast<PhotoSource&>(source);
  for (int size : SIZES) {
    auto cache = cache_of_size(size);
    if (force) remove_from(*cache, source);
    else if (Glib::file_test(file_of(*cache, source), Glib::FILE_TEST_EXISTS)) continue;
    PixbufPtr rendered = photo.get_pixbuf(thumbnail_cache_size_get_scaling(size));
    save(*cache, source, rendered.get());
  }
}

void import_thumbnails(ThumbnailSource& source, const Thumbnails& thumbnails, bool force) {
  for (int size : SIZES) {
    auto cache = cache_of_size(size);
    PixbufPtr pixbuf = thumbnails.get(static_cast<ThumbnailCacheSize>(size));
    // Checked before the removal below, so an unfit pixbuf does not cost the item the file it has.
    if (!pixbuf || !Dimensions::for_pixbuf(pixbuf.get()).approx_scaled(size, 1)) {
      HLOG_CRITICAL("No thumbnail of %d pixels for %s", size, source.to_string().c_str());
      return;
    }
    if (force) remove_from(*cache, source);
    else if (Glib::file_test(file_of(*cache, source), Glib::FILE_TEST_EXISTS)) continue;
    save(*cache, source, pixbuf.get());
  }
}

void duplicate(ThumbnailSource& source, ThumbnailSource& dest) {
  for (int size : SIZES) {
    auto cache = cache_of_size(size);
    // The bytes are copied as they are, so the format in the name comes from source and only the
    // id from dest.
    std::string to = Glib::build_filename(
        cache->dir, photo_file_format_get_default_basename(source.get_preferred_thumbnail_format(),
                                                            dest.get_representative_id()));
    try {
      Gio::File::create_for_path(file_of(*cache, source))
          ->copy(Gio::File::create_for_path(to), Gio::FILE_COPY_OVERWRITE | Gio::FILE_COPY_ALL_METADATA);
    } catch (const Glib::Error& error) {
      // A cache emptied behind the program's back leaves the copy without this thumbnail: no reason
      // to end the program.
      HLOG_WARNING("%s", error.what().c_str());
    }
  }
}

void remove(ThumbnailSource& source) {
  for (int size : SIZES) remove_from(*cache_of_size(size), source);
}

// Reads on the caller's thread. Unlike FetchJob it does not turn to the photo when the file is
// missing: the error goes to the caller.
PixbufPtr fetch(ThumbnailSource& source, int scale) {
  auto cache = cache_for(scale);
  if (PixbufPtr hit = cache->fetch(source.get_source_id())) return hit;
  PixbufPtr pixbuf = read_pixbuf(*cache, source);
  cache->store(source.get_source_id(), pixbuf);
  return pixbuf;
}

void fetch_async(const std::shared_ptr<ThumbnailSource>& source, int scale, FetchCallback callback,
                 const Glib::RefPtr<Gio::Cancellable>& cancellable) {
  fetch_async_scaled(source, scale, Dimensions(), GDK_INTERP_HYPER, std::move(callback), cancellable);
}

void fetch_async_scaled(const std::shared_ptr<ThumbnailSource>& source, int scale, const Dimensions& dim,
                        GdkInterpType interp, FetchCallback callback,
                        const Glib::RefPtr<Gio::Cancellable>& cancellable) {
  auto cache = cache_for(scale);
  PixbufPtr hit = cache->fetch(source->get_source_id());
  // With a 128 by 85 hit and 100 by 66 asked for, the job below is queued with the hit and only
  // has to scale it.
  if (hit && (!dim.has_area() || Dimensions::for_pixbuf(hit.get()) == dim)) {
    // Runs before this function returns, so the caller must be ready for its callback by then.
    callback(hit, hit, dim, interp, std::nullopt);
    return;
  }
  std::shared_ptr<Workers> workers;
  {
    std::lock_guard lock(unit_mutex);
    workers = pool;
  }
  workers->enqueue(std::make_shared<FetchJob>(cache, source, dim, interp, std::move(callback), hit, cancellable));
}

// Memory is refilled only after the file is written: if save() raises, neither the old nor the new
// pixbuf is in memory.
void replace(ThumbnailSource& source, int size, GdkPixbuf* replacement) {
  auto cache = cache_of_size(size);
  cache->remove(source.get_source_id());
  PixbufPtr scaled = scale_pixbuf(replacement, size, GDK_INTERP_HYPER, true);
  save(*cache, source, scaled.get());
  cache->store(source.get_source_id(), scaled);
}

void rotate(ThumbnailSource& source, Rotation rotation) {
  for (int size : SIZES) {
    PixbufPtr thumbnail = fetch(source, size);
    PixbufPtr rotated = rotation_perform(rotation, thumbnail.get());
    replace(source, size, rotated.get());
  }
}

bool exists(ThumbnailSource& source) {
  for (int size : SIZES)
    if (!Glib::file_test(file_of(*cache_of_size(size), source), Glib::FILE_TEST_EXISTS)) return false;
  return true;
}

void generate_for_photo(Thumbnails& thumbnails, PhotoFileReader& reader, Orientation orientation,
                        const Dimensions& original_dim) {
  PixbufPtr pixbuf;
  // The domain is compared along with the code because codes repeat between domains: CORRUPT_IMAGE
  // is 0, and so is G_IO_ERROR_FAILED. Other errors fall through to the full read.
  try {
    // Twice the larger thumbnail, to leave detail for the final scaling: 6000 by 4000 is read as
    // 720 by 480.
    Dimensions dim = thumbnail_cache_size_get_scaling(720).get_scaled_dimensions(original_dim);
    pixbuf = reader.scaled_read(original_dim, dim);
  } catch (const Glib::Error& error) {
    // A damaged file stays damaged at the full size.
    if (error.gobj()->domain == GDK_PIXBUF_ERROR && error.code() == GDK_PIXBUF_ERROR_CORRUPT_IMAGE) throw;
  }
  if (!pixbuf) pixbuf = reader.unscaled_read();
  pixbuf = orientation_rotate_pixbuf(orientation, pixbuf.get());
  // Measured after the rotation, since a quarter turn swaps the sides: 720 by 480 becomes 480 by
  // 720 and yields 240 by 360.
  Dimensions rotated = Dimensions::for_pixbuf(pixbuf.get());
  for (int size : SIZES) {
    Dimensions dim = thumbnail_cache_size_get_scaling(size).get_scaled_dimensions(rotated);
    thumbnails.set(static_cast<ThumbnailCacheSize>(size),
                   PixbufPtr::adopt(gdk_pixbuf_scale_simple(pixbuf.get(), dim.width, dim.height, GDK_INTERP_HYPER)));
  }
}

void generate_for_video_frame(Thumbnails& thumbnails, GdkPixbuf* frame) {
  for (int size : SIZES)
    thumbnails.set(static_cast<ThumbnailCacheSize>(size),
                   thumbnail_cache_size_get_scaling(size).perform_on_pixbuf(frame, GDK_INTERP_HYPER, true));
}

std::string get_file_path(ThumbnailSource& source, int size) { return file_of(*cache_of_size(size), source); }

// Goes through fetch(), so asking also counts as a use and moves the entry to the front.
bool is_in_memory(ThumbnailSource& source, int size) {
  return static_cast<bool>(cache_of_size(size)->fetch(source.get_source_id()));
}

int64_t get_cached_bytes(int size) { return cache_of_size(size)->cached_bytes(); }

void set_memory_limit(int size, uint64_t bytes) { cache_of_size(size)->set_limit(bytes); }

// Waits on a copy of the pointer with unit_mutex released; otherwise each cache lookup would block
// until the queue is empty. Before init() it returns at once.
void wait_for_idle() {
  std::shared_ptr<Workers> workers;
  {
    std::lock_guard lock(unit_mutex);
    workers = pool;
  }
  if (workers) workers->wait_for_empty_queue();
}

}  // namespace ThumbnailCache
