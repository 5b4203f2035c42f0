#pragma once
// Full-size images of a few photos for the pages that show one photo at a time, read ahead on a
// worker pool shared by every cache, highest priority first. One kind of image per cache (the photo
// as shown, or its master); the least recently used image goes when the cache is full, photos that
// leave the collection are forgotten and, for the shown kind, a changed picture is read again.
// Main loop only.
#include <sigc++/signal.h>

#include <chrono>
#include <exception>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <unordered_map>

#include "common/connections.h"
#include "photos/core/data-collection.h"
#include "photos/imaging/pixbuf-ptr.h"
#include "photos/imaging/scaling.h"
#include "photos/threads/background-job.h"

class Photo;
class SourceCollection;
class Workers;

class PixbufCache : public std::enable_shared_from_this<PixbufCache> {
 public:
  enum class PhotoType { BASELINE = 0, MASTER = 1 };
  using PrefetchFilter = std::function<bool(Photo& photo)>;
  // Photos by job priority, highest first.
  using Batch = std::multimap<int, std::shared_ptr<Photo>, std::greater<int>>;

  class FetchJob;

  // max_count must be at least 1.
  static std::shared_ptr<PixbufCache> create(std::shared_ptr<DataCollection> sources, PhotoType type,
                                             const Scaling& scaling, int max_count,
                                             PrefetchFilter filter = {});
  ~PixbufCache();
  PixbufCache(const PixbufCache&) = delete;
  PixbufCache& operator=(const PixbufCache&) = delete;

  const Scaling& get_scaling() const { return scaling_; }
  PhotoType get_type() const { return type_; }

  // The cached image, without reading anything; the photo becomes the most recently used.
  PixbufPtr get_ready_pixbuf(Photo& photo);
  // The image now. A read already running on a worker is waited for; a read still waiting in the
  // queue is taken over and done here, so that the caller never waits behind other photos' reads.
  // Null when the running read was cancelled. Raises the read's error.
  PixbufPtr fetch(const std::shared_ptr<Photo>& photo);
  // Waits for the photo's read in flight until `deadline` and, if it ended, reports it through
  // signal_fetched at once instead of from the main loop later. Answers whether it did.
  bool deliver_by(Photo& photo, std::chrono::steady_clock::time_point deadline);
  void prefetch(const std::shared_ptr<Photo>& photo, int priority = BackgroundJob::NORMAL, bool force = false);
  void prefetch_many(const std::vector<std::shared_ptr<Photo>>& photos, int priority = BackgroundJob::NORMAL,
                     bool force = false);
  void prefetch_batch(const Batch& batch, bool force = false);
  // True when a read of the photo was in flight and has been cancelled.
  bool cancel_prefetch(Photo& photo);
  void drop(Photo& photo);
  void cancel_all();
  // Cancels the reads of every photo but `kept` (which may be null), and stops those under way at
  // their next rows instead of letting them finish.
  void stop_reads_except(const Photo* kept);

  bool is_cached(Photo& photo) const { return cache_.count(&photo) != 0; }
  bool is_in_flight(Photo& photo) const { return in_progress_.count(&photo) != 0; }
  // Most recently used first.
  std::vector<Photo*> get_lru() const;

  // Once per completed background read: exactly one of image and error is set.
  sigc::signal<void(const std::shared_ptr<Photo>&, const PixbufPtr&, const std::exception_ptr&)>& signal_fetched() {
    return fetched_;
  }

  // The pool every cache shares, made on first use.
  static Workers& get_workers();
  // At the program's end: drops the queued reads and waits for the running ones, so that none still
  // reads while the process takes down what reads use. A later cache makes a new pool.
  static void terminate();

 private:
  PixbufCache(std::shared_ptr<DataCollection> sources, PhotoType type, const Scaling& scaling, int max_count,
              PrefetchFilter filter);

  struct Entry {
    std::shared_ptr<Photo> photo;
    PixbufPtr pixbuf;
  };

  void decache(Photo& photo);
  void encache(const std::shared_ptr<Photo>& photo, const PixbufPtr& pixbuf);
  void prioritize(Photo& photo);
  void on_fetched(FetchJob& job);
  void on_sources_altered(const AlterationMap& map);
  void on_sources_removed(const DataObjectList& removed);
  static bool file_exists(Photo& photo);

  std::shared_ptr<DataCollection> sources_;
  PhotoType type_;
  int max_count_;
  Scaling scaling_;
  PrefetchFilter filter_;
  std::unordered_map<Photo*, Entry> cache_;
  std::list<Photo*> lru_;
  std::unordered_map<Photo*, std::shared_ptr<FetchJob>> in_progress_;
  Halcyra::Connections source_connections_;
  sigc::signal<void(const std::shared_ptr<Photo>&, const PixbufPtr&, const std::exception_ptr&)> fetched_;
};
