/*
 * Declares the record of changes waiting for one photo and the monitor that fills and applies such
 * records. The monitor's notify methods are given a file, while its update methods are given the
 * photo already found and put the change in that photo's record. Records then come back as a batch
 * to process_updates, together with a transaction controller and a running operation count. Master
 * rereads can last longer than one batch, so they are tracked apart from the records, in a map
 * from photo to job.
 */
#pragma once
// The media monitor of the library photos. A photo has three kinds of backing file: its master, an
// editable copy and RAW developments. Each event is turned into pending changes of the photo that
// owns the file, by the file's role: a new location, new attributes, a reimport, a return to the
// master when the editable copy is gone, or an online or offline mark. A flush applies them and starts
// at most 20 reimports and 5 reverts; a master is reread on the library monitor's worker pool.
#include <map>
#include <memory>
#include <vector>

#include "photos/library-photo/library-photo-source-collection.h"
#include "photos/monitors/media-monitor.h"

// Only pointers and references to these three types appear below, so declarations are enough here;
// code that calls their members has to include their headers.
class LibraryPhoto;
class Workers;
class BackgroundJob;

// Adds to the base record what only photos have: an editable copy and RAW developments. Every flag
// starts false, so a new record asks for no reimport and no revert until a setter is called.
class PhotoUpdates : public MonitorableUpdates {
 public:
  explicit PhotoUpdates(std::shared_ptr<LibraryPhoto> photo);

  // Shared ownership keeps the photo alive for as long as its record waits, and const ties the
  // record to that one photo for good.
  const std::shared_ptr<LibraryPhoto> photo;

  void set_editable_file(const FileRef& file);
  void set_editable_file_info(const InfoRef& info);
  void set_editable_file_info_altered(bool altered);
  // The setters on this and the next two lines overwrite and do not count: after true, true, false
  // the flag is false. The editable copy and the RAW developments have separate flags, so the end
  // of one alteration does not hide the other.
  void set_editable_in_alteration(bool v) { editable_in_alteration_ = v; }
  void set_raw_development_in_alteration(bool v) { raw_development_in_alteration_ = v; }
  void set_raw_developer_file_info_altered(bool v) { raw_developer_file_info_altered_ = v; }
  void set_revert_to_master(bool revert);
  // Appends without looking for duplicates, so adding the same file twice leaves two entries.
  // Clearing empties the list alone; the RAW reimport and attribute flags keep their values.
  void add_raw_developer_file(const FileRef& file) { raw_developer_files_.push_back(file); }
  void clear_raw_developer_files() { raw_developer_files_.clear(); }
  void set_reimport_master(bool reimport);
  void set_reimport_editable(bool reimport);
  void set_reimport_raw_developments(bool reimport);

  // The base class cannot see the fields below, so these overrides must speak for them. A new
  // pending field needs a look at all three, above all at is_all_updated, which tells whether the
  // record still has work.
  bool is_in_alteration() const override;
  void mark_offline() override;
  bool is_all_updated() const override;

  bool is_reimport_master() const { return reimport_master_; }
  bool is_reimport_editable() const { return reimport_editable_; }
  bool is_reimport_raw_developments() const { return reimport_raw_developments_; }
  bool is_revert_to_master() const { return revert_to_master_; }
  bool is_editable_file_info_altered() const { return editable_file_info_altered_; }
  bool is_raw_developer_file_info_altered() const { return raw_developer_file_info_altered_; }
  FileRef get_editable_file() const { return editable_file_; }
  InfoRef get_editable_file_info() const { return editable_file_info_; }
  // Returns a reference into the record: it is valid only while the record lives, and adding or
  // clearing files invalidates iterators over it. Copy the list before a loop that may change it.
  const std::vector<FileRef>& get_raw_developer_files() const { return raw_developer_files_; }

 private:
  bool reimport_master_ = false;
  bool reimport_editable_ = false;
  bool reimport_raw_developments_ = false;
  FileRef editable_file_;
  bool editable_file_info_altered_ = false;
  bool raw_developer_file_info_altered_ = false;
  InfoRef editable_file_info_;
  bool editable_in_alteration_ = false;
  bool raw_development_in_alteration_ = false;
  bool revert_to_master_ = false;
  std::vector<FileRef> raw_developer_files_;
};

class PhotoMonitor : public MediaMonitor {
 public:
  // Both limits count per flush. With 45 photos waiting for a reimport, at least three flushes are
  // needed: 20, 20 and 5.
  static constexpr int MAX_REIMPORT_JOBS_PER_CYCLE = 20;
  static constexpr int MAX_REVERTS_PER_CYCLE = 5;

  // The constructor is protected, so outside code gets a monitor from here, already held by a
  // shared_ptr. A subclass needs its own create, as FailingOnce in library-monitor-test.cpp has,
  // which calls start_timer once construction is over.
  static std::shared_ptr<PhotoMonitor> create(std::shared_ptr<Workers> workers,
                                              Glib::RefPtr<Gio::Cancellable> cancellable,
                                              std::shared_ptr<LibraryPhotoSourceCollection> photos = {},
                                              std::shared_ptr<Clock> clock = {});
  ~PhotoMonitor() override;

  void close() override;
  MediaMonitorDiscoveredFile notify_file_discovered(const FileRef& file, const InfoRef& info,
                                                    SourceRef& representation) override;
  std::vector<SourceRef> candidates_for_unknown_file(const FileRef& file, const InfoRef& info,
                                                     MediaMonitorDiscoveredFile& result) override;
  std::vector<FileRef> get_auxilliary_backing_files(const SourceRef& source) override;
  void update_backing_file_info(const SourceRef& source, const FileRef& file, const InfoRef& info) override;
  bool is_file_represented(const FileRef& file) override;
  bool notify_file_created(const FileRef& file, const InfoRef& info) override;
  bool notify_file_moved(const FileRef& old_file, const FileRef& new_file, const InfoRef& info) override;
  bool notify_file_altered(const FileRef& file) override;
  bool notify_file_attributes_altered(const FileRef& file) override;
  bool notify_file_alteration_completed(const FileRef& file, const InfoRef& info) override;
  bool notify_file_deleted(const FileRef& file) override;

  // May add a record to the monitor, while the const lookup after it only reports one that is
  // already there; use the latter to ask without leaving anything pending.
  std::shared_ptr<PhotoUpdates> fetch_photo_updates(const std::shared_ptr<LibraryPhoto>& photo);
  std::shared_ptr<PhotoUpdates> get_existing_photo_updates(const std::shared_ptr<LibraryPhoto>& photo) const;
  FileRef get_editable_file(const std::shared_ptr<LibraryPhoto>& photo) const;
  std::vector<FileRef> get_raw_development_files(const std::shared_ptr<LibraryPhoto>& photo) const;

  void update_reimport_master(const std::shared_ptr<LibraryPhoto>& photo);
  void update_reimport_editable(const std::shared_ptr<LibraryPhoto>& photo);
  void update_reimport_raw_developments(const std::shared_ptr<LibraryPhoto>& photo);
  void update_editable_file(const std::shared_ptr<LibraryPhoto>& photo, const FileRef& file);
  void update_editable_file_info_altered(const std::shared_ptr<LibraryPhoto>& photo);
  void update_editable_file_in_alteration(const std::shared_ptr<LibraryPhoto>& photo, bool in_alteration);
  void update_editable_file_alterations_completed(const std::shared_ptr<LibraryPhoto>& photo, const InfoRef& info);
  void update_raw_development_file(const std::shared_ptr<LibraryPhoto>& photo, const FileRef& file);
  void update_raw_development_file_info_altered(const std::shared_ptr<LibraryPhoto>& photo);
  void update_raw_development_file_in_alteration(const std::shared_ptr<LibraryPhoto>& photo, bool in_alteration);
  void update_raw_development_file_alterations_completed(const std::shared_ptr<LibraryPhoto>& photo);
  void update_revert_to_master(const std::shared_ptr<LibraryPhoto>& photo);

  // Master rereads queued or running.
  size_t get_master_reimport_count() const { return master_reimport_pending_.size(); }

 protected:
  PhotoMonitor(std::shared_ptr<Workers> workers, Glib::RefPtr<Gio::Cancellable> cancellable,
               std::shared_ptr<LibraryPhotoSourceCollection> photos, std::shared_ptr<Clock> clock);
  UpdatesRef create_updates(const SourceRef& monitorable) override;
  void on_media_source_destroyed(const SourceRef& source) override;
  // May throw Glib::Error. The failure is then logged and the records are kept for the next tick,
  // so an override must not count on being called once per record.
  void process_updates(const std::vector<UpdatesRef>& updates, TransactionController& controller,
                       int& op_count) override;

 private:
  using State = LibraryPhotoSourceCollectionState;
  std::shared_ptr<LibraryPhoto> get_photo_state_by_file(const FileRef& file, State& state);
  void start_master_reimport(const std::shared_ptr<LibraryPhoto>& photo);
  // Takes a plain pointer because it only needs the map key, not a share in the photo.
  void cancel_reimports(const LibraryPhoto* photo);

  std::shared_ptr<LibraryPhotoSourceCollection> photos_;
  std::shared_ptr<Workers> workers_;
  // One entry per photo, so a photo cannot have two rereads counted at once. The key does not keep
  // the photo alive: an entry has to go before its photo does, or a later photo at the same
  // address would seem to have a reread pending.
  std::map<const LibraryPhoto*, std::shared_ptr<BackgroundJob>> master_reimport_pending_;
};
