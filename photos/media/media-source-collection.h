#pragma once
// The common base of the global collection of each media kind (library photos, videos): a
// database-backed source collection with a trash can and an offline bin (tanks for media that leave
// the visible library without being destroyed), an index of members by master file, the import rolls
// (members by import batch), the flagged members, the import entry point, and removal from the
// library with tombstones or deletion of the files.
//
// Trashing or taking a member offline is done by the kind: it changes its state and announces a
// "metadata" alteration, and the collection moves the member into the right tank (trashed wins).
// The collection owns its tanks and its transaction controller; they refer back to it without owning.
#include <giomm/file.h>
#include <sigc++/signal.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "photos/core/database-source-collection.h"
#include "photos/db/tombstone-table.h"
#include "photos/media/media-source.h"
#include "photos/media/transaction-controller.h"

class MediaSourceCollection;

// Keeps the master-file index of the sources it holds, as the collection does for its members.
class MediaSourceHoldingTank : public DatabaseSourceHoldingTank {
 public:
  static std::shared_ptr<MediaSourceHoldingTank> create(MediaSourceCollection& sources,
                                                        KeepCheck check_to_keep,
                                                        SourceKeyFunction key_function);
  ~MediaSourceHoldingTank() override;

  std::shared_ptr<MediaSource> fetch_by_master_file(const Glib::RefPtr<Gio::File>& file) const;
  // The first held item whose master digest is the text.
  std::shared_ptr<MediaSource> fetch_by_md5(const std::string& md5) const;

 protected:
  MediaSourceHoldingTank(MediaSourceCollection& sources, KeepCheck check_to_keep,
                         SourceKeyFunction key_function);
  void notify_contents_altered(const DataSourceList* added, const DataSourceList* removed) override;

 private:
  std::unordered_map<std::string, std::shared_ptr<MediaSource>> files_to_media_;
  std::unordered_map<const MediaSource*, sigc::connection> master_replaced_;
};

// Brackets bulk changes of one collection: the outermost begin opens the shared database transaction
// and then freezes the collection; the outermost commit thaws first, so the merged alterations are
// announced, then commits.
class MediaSourceTransactionController : public TransactionController {
 public:
  explicit MediaSourceTransactionController(MediaSourceCollection& sources) : sources_(sources) {}

 protected:
  void begin_impl() override;
  void commit_impl() override;

 private:
  MediaSourceCollection& sources_;
};

class MediaSourceCollection : public DatabaseSourceCollection {
 public:
  using FileRef = Glib::RefPtr<Gio::File>;

  ~MediaSourceCollection() override;

  // "thumb" for photos, "video" for videos.
  virtual std::string get_typename() const = 0;
  virtual bool is_file_recognized(const FileRef& file) const = 0;
  virtual std::shared_ptr<MediaSource> fetch_by_numeric_id(int64_t id) const = 0;
  // "typename-" and the row id in hexadecimal; kinds with another form override it.
  virtual std::shared_ptr<MediaSource> fetch_by_source_id(const std::string& source_id) const;
  virtual std::vector<std::string> get_event_source_ids(EventID event_id) const = 0;
  // Announces the start, adds the media, post-processes them and announces the end.
  virtual void import_many(const MediaSourceList& media);
  virtual void postprocess_imported_media(const MediaSourceList& media);
  virtual TransactionController& get_transaction_controller() { return controller_; }

  bool holds_type_of_source(const DataSource& source) const override;

  // Photo sources into `photos`, video sources into `videos` (either may be null); anything else is
  // warned about unless both are null.
  static void filter_media(const MediaSourceList& media, MediaSourceList* photos, MediaSourceList* videos);
  static void count_media(const MediaSourceList& media, int& photo_count, int& video_count);
  static bool has_photo(const MediaSourceList& media);
  static bool has_video(const MediaSourceList& media);

  MediaSourceHoldingTank& get_trashcan();
  MediaSourceHoldingTank& get_offline_bin();
  MediaSourceList get_trashcan_contents();
  MediaSourceList get_offline_bin_contents();
  int get_trashcan_count();
  // For items that start trashed or offline when the library is loaded.
  void add_many_to_trash(const MediaSourceList& sources);
  void add_many_to_offline(const MediaSourceList& sources);

  std::shared_ptr<MediaSource> fetch_by_master_file(const FileRef& file) const;
  const std::unordered_set<std::shared_ptr<MediaSource>>& get_flagged() const { return flagged_; }
  // In ascending order.
  std::vector<ImportID> get_import_roll_ids() const;
  std::optional<ImportID> get_last_import_id() const;
  MediaSourceList get_import_roll(ImportID import_id) const;

  // Records files of removed media as tombstones. The tombstone unit installs one that keeps its
  // collection in step with the rows (the library monitor forgets a tombstone by it once its file
  // goes); without one the rows are written alone. Called inside a transaction; throws on failure.
  using Entomber = std::function<void(const std::vector<BackingFileState>& files, TombstoneReason reason)>;
  static void set_entomber(Entomber entomber);

  // Destroys the sources wherever they are (member, trash can, offline bin). Without deleting the
  // files every file behind them is recorded as a tombstone, so later imports pass them by.
  void remove_from_app(const MediaSourceList& sources, bool delete_backing,
                       const ProgressMonitor& progress = nullptr, MediaSourceList* not_removed = nullptr);
  // Keeps going after a failure; the items whose files remain go to `not_deleted`.
  static void delete_backing_files(const MediaSourceList& sources, const ProgressMonitor& progress = nullptr,
                                   MediaSourceList* not_deleted = nullptr);

  sigc::signal<void(const MediaSourceList&)>& signal_media_import_starting() {
    return media_import_starting_;
  }
  sigc::signal<void(const MediaSourceList&)>& signal_media_import_completed() {
    return media_import_completed_;
  }
  sigc::signal<void(const std::shared_ptr<MediaSource>&, const FileRef&, const FileRef&)>&
  signal_master_file_replaced() {
    return master_file_replaced_;
  }
  // Added or null, removed or null.
  sigc::signal<void(const DataSourceList*, const DataSourceList*)>& signal_trashcan_contents_altered() {
    return trashcan_contents_altered_;
  }
  sigc::signal<void(const DataSourceList*, const DataSourceList*)>& signal_offline_contents_altered() {
    return offline_contents_altered_;
  }
  sigc::signal<void()>& signal_import_roll_altered() { return import_roll_altered_; }
  sigc::signal<void()>& signal_flagged_contents_altered() { return flagged_contents_altered_; }

 protected:
  MediaSourceCollection(std::string name, SourceKeyFunction key_function);

  // Made on first use.
  virtual std::shared_ptr<MediaSourceHoldingTank> create_trashcan() = 0;
  virtual std::shared_ptr<MediaSourceHoldingTank> create_offline_bin() = 0;

  virtual void notify_import_roll_altered();
  virtual void notify_flagged_contents_altered();
  virtual void notify_media_import_starting(const MediaSourceList& media);
  virtual void notify_media_import_completed(const MediaSourceList& media);

  void notify_contents_altered(const DataObjectList* added, const DataObjectList* removed) override;
  // After the listeners: moves trashed and offline members into their tanks, follows the flags.
  void notify_items_altered(const AlterationMap& items) override;
  bool is_media_source(const DataSource& source) const override;

 private:
  struct ImportIDLess {
    bool operator()(const ImportID& a, const ImportID& b) const { return a.id < b.id; }
  };

  // A member tells its collection itself (no connection per medium).
  friend class MediaSource;
  void on_master_replaced(const std::shared_ptr<MediaSource>& media, const FileRef& old_file,
                          const FileRef& new_file);
  // Whether the flagged set changed.
  bool update_flagged(const std::shared_ptr<MediaSource>& media);

  MediaSourceTransactionController controller_;
  std::shared_ptr<MediaSourceHoldingTank> trashcan_;
  std::shared_ptr<MediaSourceHoldingTank> offline_bin_;
  Halcyra::Connections tank_relays_;
  std::unordered_map<std::string, std::shared_ptr<MediaSource>> files_to_media_;
  std::map<ImportID, std::unordered_set<std::shared_ptr<MediaSource>>, ImportIDLess> import_rolls_;
  std::unordered_set<std::shared_ptr<MediaSource>> flagged_;

  sigc::signal<void(const MediaSourceList&)> media_import_starting_;
  sigc::signal<void(const MediaSourceList&)> media_import_completed_;
  sigc::signal<void(const std::shared_ptr<MediaSource>&, const FileRef&, const FileRef&)>
      master_file_replaced_;
  sigc::signal<void(const DataSourceList*, const DataSourceList*)> trashcan_contents_altered_;
  sigc::signal<void(const DataSourceList*, const DataSourceList*)> offline_contents_altered_;
  sigc::signal<void()> import_roll_altered_;
  sigc::signal<void()> flagged_contents_altered_;
};
