#pragma once
// Writes what the user changes in the library back into the photos' files: title, comment, rating,
// exposure time, tags (as keywords) and orientation. A change marks the photo's master metadata dirty
// in the database and queues the photo; 3 s after its last change (photos leaving at least 50 ms
// apart) a job on the writer's own thread compares the photo with the metadata in its master and its
// editable copy and rewrites what differs. A file is rewritten whole into a temporary beside it that
// then takes its place, so a failed write leaves the file as it was; the photo stays dirty then and is
// tried again at the next start. Nothing is written before the first discovery of the library folder
// has completed, while writing is switched off, or while a collection is frozen.
//
// One instance in library mode, between init() and terminate(). Main loop only, apart from the job.
#include <sigc++/signal.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/connections.h"
#include "photos/threads/hash-timed-queue.h"

class Clock;
class LibraryMonitor;
class LibraryPhoto;
class PhotoMetadata;
class Workers;
class BackgroundJob;

class MetadataWriter : public std::enable_shared_from_this<MetadataWriter> {
 public:
  static constexpr unsigned COMMIT_DELAY_MSEC = 3000;
  static constexpr unsigned COMMIT_SPACING_MSEC = 50;

  // `clock` drives the queue (the main loop's when null).
  static void init(std::shared_ptr<Clock> clock = {});
  static void terminate();
  static std::shared_ptr<MetadataWriter> get_instance();

  ~MetadataWriter();

  void force_rescan();
  void pause();
  void unpause();
  // Once: cancels all work and waits for the running job.
  void close();

  bool is_enabled() const { return enabled_; }
  bool is_paused() const { return pause_count_ > 0; }
  // Photos waiting or being written.
  size_t get_queued_count() const;

  // Completed, total.
  sigc::signal<void(unsigned, unsigned)>& signal_progress() { return progress_; }

  // What differs between the photo and `metadata` is set in `metadata`; answers whether anything did.
  // `keywords` are tag names: paths ("/Places/Paris") and flat names; none removes the keywords.
  static bool update_metadata(const LibraryPhoto& photo, const std::set<std::string>& keywords, PhotoMetadata& metadata,
                              bool skip_orientation);

 private:
  using PhotoRef = std::shared_ptr<LibraryPhoto>;
  struct PhotoHash {
    size_t operator()(const PhotoRef& p) const { return std::hash<const void*>()(p.get()); }
  };
  explicit MetadataWriter(std::shared_ptr<Clock> clock);
  void connect();

  void photos_are_dirty(const std::vector<PhotoRef>& photos, bool already_marked);
  void schedule(const std::vector<PhotoRef>& photos);
  bool cancel_photo(const PhotoRef& photo);
  void count_cancelled(unsigned n, bool emit);
  void cancel_all(bool wait);
  void on_dequeued(const PhotoRef& photo);
  void on_update_completed(BackgroundJob& job);
  void on_update_cancelled(BackgroundJob& job);
  void emit_progress() { progress_.emit(outstanding_completed_, outstanding_total_); }
  void on_config_changed();

  std::shared_ptr<Workers> workers_;
  bool enabled_ = false;
  std::unique_ptr<HashTimedQueue<PhotoRef>> dirty_;
  std::map<const LibraryPhoto*, std::shared_ptr<BackgroundJob>> pending_;
  const LibraryPhoto* ignore_photo_alteration_ = nullptr;
  unsigned outstanding_total_ = 0;
  unsigned outstanding_completed_ = 0;
  bool closed_ = false;
  int pause_count_ = 0;
  std::set<const LibraryPhoto*> importing_photos_;
  Halcyra::Connections connections_;
  Halcyra::Connections monitor_connections_;
  sigc::signal<void(unsigned, unsigned)> progress_;
};
