#pragma once
// Stands between the library monitor and one media collection. A file event below the library folder
// is offered to each media monitor; the one whose source owns the file records what has to change in
// a pending record instead of touching the source. Every 500 ms (priority 300) the records whose
// files are not being written are applied in one transaction of the collection, at most about 100
// operations per tick. A failed tick is reported and its records stay for the next one.
//
// Main loop only. Abstract: the photo and video monitors say how files map to sources.
#include <giomm/cancellable.h>
#include <giomm/file.h>
#include <giomm/fileinfo.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/connections.h"
#include "photos/media/media-source-collection.h"
#include "photos/threads/clock.h"

class MediaSource;
class Monitorable;
class TransactionController;

enum class MediaMonitorDiscoveredFile { REPRESENTED = 0, IGNORE = 1, UNKNOWN = 2 };

// The pending changes of one media source.
class MonitorableUpdates {
 public:
  using FileRef = Glib::RefPtr<Gio::File>;
  using InfoRef = Glib::RefPtr<Gio::FileInfo>;

  explicit MonitorableUpdates(std::shared_ptr<MediaSource> monitorable) : monitorable(std::move(monitorable)) {}
  virtual ~MonitorableUpdates() = default;

  const std::shared_ptr<MediaSource> monitorable;

  virtual bool is_in_alteration() const { return master_in_alteration_; }
  virtual void set_master_file(const FileRef& file);
  virtual void set_master_file_info_altered(bool altered);
  virtual void set_master_file_info(const InfoRef& info);
  virtual void set_master_in_alteration(bool in_alteration) { master_in_alteration_ = in_alteration; }
  virtual void set_master_alterations_complete(const InfoRef& info);
  virtual void mark_offline();
  virtual void mark_online();
  virtual void reset_online_offline();
  virtual bool is_all_updated() const;

  FileRef get_master_file() const { return master_file_; }
  InfoRef get_master_file_info() const { return master_file_info_; }
  bool is_master_file_info_altered() const { return master_file_info_altered_; }
  bool is_set_offline() const { return offline_; }
  bool is_set_online() const { return online_; }

 private:
  FileRef master_file_;
  bool master_file_info_altered_ = false;
  InfoRef master_file_info_;
  bool master_in_alteration_ = false;
  bool online_ = false;
  bool offline_ = false;
};

class MediaMonitor : public std::enable_shared_from_this<MediaMonitor> {
 public:
  using FileRef = Glib::RefPtr<Gio::File>;
  using InfoRef = Glib::RefPtr<Gio::FileInfo>;
  using SourceRef = std::shared_ptr<MediaSource>;
  using UpdatesRef = std::shared_ptr<MonitorableUpdates>;

  static constexpr unsigned FLUSH_PENDING_UPDATES_MSEC = 500;
  static constexpr int FLUSH_PRIORITY = 300;
  static constexpr int MAX_OPERATIONS_PER_CYCLE = 100;

  virtual ~MediaMonitor();
  MediaMonitor(const MediaMonitor&) = delete;
  MediaMonitor& operator=(const MediaMonitor&) = delete;

  virtual MediaSourceCollection& get_media_source_collection() const { return *sources_; }
  virtual void close() {}
  virtual std::string to_string() const;
  virtual void notify_discovery_started() {}
  // REPRESENTED comes with the source in `representation`.
  virtual MediaMonitorDiscoveredFile notify_file_discovered(const FileRef& file, const InfoRef& info,
                                                            SourceRef& representation) = 0;
  virtual std::vector<SourceRef> candidates_for_unknown_file(const FileRef& file, const InfoRef& info,
                                                             MediaMonitorDiscoveredFile& result) = 0;
  virtual std::vector<FileRef> get_auxilliary_backing_files(const SourceRef&) { return {}; }
  virtual void update_backing_file_info(const SourceRef&, const FileRef&, const InfoRef&) {}
  virtual bool is_file_represented(const FileRef& file) = 0;
  // True when this monitor took the event.
  virtual bool notify_file_created(const FileRef& file, const InfoRef& info) = 0;
  virtual bool notify_file_moved(const FileRef& old_file, const FileRef& new_file, const InfoRef& info) = 0;
  virtual bool notify_file_altered(const FileRef& file) = 0;
  virtual bool notify_file_attributes_altered(const FileRef& file) = 0;
  virtual bool notify_file_alteration_completed(const FileRef& file, const InfoRef& info) = 0;
  virtual bool notify_file_deleted(const FileRef& file) = 0;

  // The record store.
  bool has_pending_updates() const { return !pending_updates_.empty(); }
  std::vector<SourceRef> get_monitorables() const;
  UpdatesRef fetch_updates(const SourceRef& monitorable);
  UpdatesRef get_existing_updates(const SourceRef& monitorable) const;
  void remove_updates(const SourceRef& monitorable);

  // Questions that see pending changes first.
  bool is_online(const SourceRef& monitorable) const;
  bool is_offline(const SourceRef& monitorable) const;
  FileRef get_master_file(const SourceRef& monitorable) const;

  void update_master_file(const SourceRef& monitorable, const FileRef& file);
  void update_master_file_info_altered(const SourceRef& monitorable);
  void update_master_file_in_alteration(const SourceRef& monitorable, bool in_alteration);
  void update_master_file_alterations_completed(const SourceRef& monitorable, const InfoRef& info);
  void update_online(const SourceRef& monitorable);
  void update_offline(const SourceRef& monitorable);

  // One flush, as the timer runs it; false once the cancellable is cancelled.
  bool flush_pending_updates();

 protected:
  // Starts the flush timer on `clock` (the main loop's when null).
  MediaMonitor(std::shared_ptr<MediaSourceCollection> sources, Glib::RefPtr<Gio::Cancellable> cancellable,
               std::shared_ptr<Clock> clock);
  // Call once the object is owned by a shared_ptr.
  void start_timer();

  virtual UpdatesRef create_updates(const SourceRef& monitorable);
  virtual void on_media_source_destroyed(const SourceRef& source);
  // Applies the work list; raises on failure, leaving what it had not applied in the records.
  virtual void process_updates(const std::vector<UpdatesRef>& updates, TransactionController& controller,
                               int& op_count);

  const Glib::RefPtr<Gio::Cancellable>& get_cancellable() const { return cancellable_; }

 private:
  std::shared_ptr<MediaSourceCollection> sources_;
  Glib::RefPtr<Gio::Cancellable> cancellable_;
  std::shared_ptr<Clock> clock_;
  std::map<const MediaSource*, UpdatesRef> pending_updates_;
  unsigned timer_id_ = 0;
  Halcyra::Connections connections_;
};
