#pragma once
// The two thumbnails of every photo and video: files of 360 and 128 pixels on their longest side under
// "thumbs" in the cache folder, named by the item's representative id, and a bounded store of decoded
// ones in memory per size. Asynchronous fetches run on the cache's worker pool and regenerate a
// missing file.
#include <giomm/cancellable.h>
#include <glibmm/error.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "photos/core/thumbnail-source.h"
#include "photos/imaging/dimensions.h"
#include "photos/imaging/orientation.h"
#include "photos/imaging/pixbuf-ptr.h"
#include "photos/imaging/scaling.h"

class PhotoFileReader;

enum class ThumbnailCacheSize : int { LARGEST = 360, BIG = 360, MEDIUM = 128, SMALLEST = 128 };

int thumbnail_cache_size_get_scale(ThumbnailCacheSize size);
Scaling thumbnail_cache_size_get_scaling(int size);
// 128 for a scale up to 128, else 360.
int thumbnail_cache_size_get_best_size(int scale);

// A freshly made pair, as import preparation carries it to the cache.
class Thumbnails {
 public:
  void set(ThumbnailCacheSize size, PixbufPtr pixbuf) { map_[static_cast<int>(size)] = std::move(pixbuf); }
  PixbufPtr get(ThumbnailCacheSize size) const {
    auto found = map_.find(static_cast<int>(size));
    return found == map_.end() ? PixbufPtr() : found->second;
  }
  void remove(ThumbnailCacheSize size) { map_.erase(static_cast<int>(size)); }

 private:
  std::map<int, PixbufPtr> map_;
};

namespace ThumbnailCache {

constexpr int JPEG_QUALITY = 90;
constexpr int64_t MAX_ENTRY_BYTES = 524'288;

// Scaled, unscaled, the dimensions and interpolation asked for, and the error.
using FetchCallback = std::function<void(PixbufPtr scaled, PixbufPtr unscaled, const Dimensions& dim,
                                         GdkInterpType interp, const std::optional<Glib::Error>& error)>;

// The folders are made below `cache_dir` (the program's cache folder).
void init(const std::string& cache_dir);
void terminate();

// All raise Glib::Error, stopping at the first size that fails.
void import_from_source(ThumbnailSource& source, bool force);
void import_thumbnails(ThumbnailSource& source, const Thumbnails& thumbnails, bool force);
void duplicate(ThumbnailSource& source, ThumbnailSource& dest);
void remove(ThumbnailSource& source);
PixbufPtr fetch(ThumbnailSource& source, int scale);
void replace(ThumbnailSource& source, int size, GdkPixbuf* replacement);
void rotate(ThumbnailSource& source, Rotation rotation);
// Both files.
bool exists(ThumbnailSource& source);

// Calls back on the main loop, or at once for a memory hit of the size asked for; a cancelled request
// never calls back.
void fetch_async(const std::shared_ptr<ThumbnailSource>& source, int scale, FetchCallback callback,
                 const Glib::RefPtr<Gio::Cancellable>& cancellable = {});
void fetch_async_scaled(const std::shared_ptr<ThumbnailSource>& source, int scale, const Dimensions& dim,
                        GdkInterpType interp, FetchCallback callback,
                        const Glib::RefPtr<Gio::Cancellable>& cancellable = {});

// Raise Glib::Error.
void generate_for_photo(Thumbnails& thumbnails, PhotoFileReader& reader, Orientation orientation,
                        const Dimensions& original_dim);
void generate_for_video_frame(Thumbnails& thumbnails, GdkPixbuf* frame);

// The file of an item in the cache of `size`.
std::string get_file_path(ThumbnailSource& source, int size);
// The memory store of one size.
bool is_in_memory(ThumbnailSource& source, int size);
int64_t get_cached_bytes(int size);
void set_memory_limit(int size, uint64_t bytes);
// Test only: waits until every queued fetch has run.
void wait_for_idle();

}  // namespace ThumbnailCache
