#pragma once
// The collection of all library photos, with its trash can and offline bin. On top of the media
// collection it answers what import and the monitors ask about files: which photo owns a file as
// master, editable copy or RAW development and in which state, which photo has a checksum, and which
// could be the same file by size and name. It turns the keywords of an imported batch into tags and
// passes the photos' reimport notices on.
//
// Main loop only. Its maps describe members; each tank keeps the file maps of the photos it holds.
#include <giomm/file.h>
#include <giomm/fileinfo.h>
#include <sigc++/signal.h>

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "photos/media/media-source-collection.h"

class LibraryPhoto;
class PhotoMetadata;

enum class LibraryPhotoSourceCollectionState { UNKNOWN = 0, ONLINE = 1, OFFLINE = 2, TRASH = 3, EDITABLE = 4, DEVELOPER = 5 };
// "unknown", "online", "offline", "trash", "editable", "developer".
const char* to_string(LibraryPhotoSourceCollectionState state);

using LibraryPhotoList = std::vector<std::shared_ptr<LibraryPhoto>>;

// Also finds its photos by editable and development file.
class LibraryPhotoSourceHoldingTank : public MediaSourceHoldingTank {
 public:
  static std::shared_ptr<LibraryPhotoSourceHoldingTank> create(MediaSourceCollection& sources, KeepCheck check_to_keep);
  ~LibraryPhotoSourceHoldingTank() override;

  std::shared_ptr<LibraryPhoto> fetch_by_backing_file(const Glib::RefPtr<Gio::File>& file) const;

 protected:
  LibraryPhotoSourceHoldingTank(MediaSourceCollection& sources, KeepCheck check_to_keep);
  void notify_contents_altered(const DataSourceList* added, const DataSourceList* removed) override;

 private:
  void enter_files(const std::shared_ptr<LibraryPhoto>& photo);
  void forget_files(const LibraryPhoto& photo);

  std::unordered_map<std::string, std::shared_ptr<LibraryPhoto>> editable_file_to_photo_;
  std::unordered_map<std::string, std::shared_ptr<LibraryPhoto>> development_file_to_photo_;
  std::multimap<const LibraryPhoto*, std::string> photo_to_editable_files_;
  std::multimap<const LibraryPhoto*, std::string> photo_to_development_files_;
  std::unordered_map<const LibraryPhoto*, Halcyra::Connections> handlers_;
};

class LibraryPhotoSourceCollection : public MediaSourceCollection {
 public:
  using MetadataSignal = sigc::signal<void(LibraryPhoto&, const std::shared_ptr<PhotoMetadata>&)>;

  LibraryPhotoSourceCollection();
  static std::shared_ptr<LibraryPhotoSourceCollection> create();
  ~LibraryPhotoSourceCollection() override;

  std::shared_ptr<LibraryPhoto> fetch(PhotoID photo_id) const;
  std::shared_ptr<LibraryPhoto> fetch_by_editable_file(const FileRef& file) const;
  std::shared_ptr<LibraryPhoto> fetch_by_raw_development_file(const FileRef& file) const;
  std::shared_ptr<LibraryPhoto> get_trashed_by_file(const FileRef& file);
  std::shared_ptr<LibraryPhoto> get_offline_by_file(const FileRef& file);
  std::shared_ptr<LibraryPhoto> get_trashed_by_md5(const std::string& md5);
  std::shared_ptr<LibraryPhoto> get_offline_by_md5(const std::string& md5);
  std::shared_ptr<LibraryPhoto> get_state_by_file(const FileRef& file, LibraryPhotoSourceCollectionState& state);
  // Members only, by any of their file sizes (master, editable, developments) and the master's base
  // name without regard to letter case.
  PhotoID get_basename_filesize_duplicate(const std::string& basename, int64_t filesize) const;
  bool has_basename_filesize_duplicate(const std::string& basename, int64_t filesize) const {
    return get_basename_filesize_duplicate(basename, filesize).is_valid();
  }
  // Members of the file's size and every offline photo whose master, editable copy or a development
  // has the file's size and modification time.
  void fetch_by_matching_backing(const Glib::RefPtr<Gio::FileInfo>& info, LibraryPhotoList& matches_master,
                                 LibraryPhotoList& matches_editable, LibraryPhotoList& matched_development);
  int get_offline_count() { return get_offline_bin().get_count(); }

  virtual void notify_master_reimported(LibraryPhoto& photo, const std::shared_ptr<PhotoMetadata>& metadata);
  virtual void notify_editable_reimported(LibraryPhoto& photo, const std::shared_ptr<PhotoMetadata>& metadata);
  virtual void notify_source_reimported(LibraryPhoto& photo, const std::shared_ptr<PhotoMetadata>& metadata);
  virtual void notify_baseline_reimported(LibraryPhoto& photo, const std::shared_ptr<PhotoMetadata>& metadata);
  MetadataSignal& signal_master_reimported() { return master_reimported_; }
  MetadataSignal& signal_editable_reimported() { return editable_reimported_; }
  MetadataSignal& signal_source_reimported() { return source_reimported_; }
  MetadataSignal& signal_baseline_reimported() { return baseline_reimported_; }

  // Media collection.
  std::string get_typename() const override { return "thumb"; }
  bool is_file_recognized(const FileRef& file) const override;
  std::shared_ptr<MediaSource> fetch_by_numeric_id(int64_t id) const override;
  std::shared_ptr<MediaSource> fetch_by_source_id(const std::string& source_id) const override;
  std::vector<std::string> get_event_source_ids(EventID event_id) const override;
  // The batch's keywords become tags, one attachment per tag.
  void postprocess_imported_media(const MediaSourceList& media) override;
  bool holds_type_of_source(const DataSource& source) const override;
  bool has_backlink(const SourceBacklink& backlink) const override;
  void remove_backlink(const SourceBacklink& backlink) override;

  static int64_t get_photo_key(const DataSource& source);

 protected:
  std::shared_ptr<MediaSourceHoldingTank> create_trashcan() override;
  std::shared_ptr<MediaSourceHoldingTank> create_offline_bin() override;
  void notify_contents_altered(const DataObjectList* added, const DataObjectList* removed) override;
  void notify_items_altered(const AlterationMap& items) override;

 private:
  void enter_sizes(const std::shared_ptr<LibraryPhoto>& photo, bool master, bool editable, bool developments,
                   int64_t minimum_development_size);
  void remove_size(const LibraryPhoto& photo, int64_t size);
  // A member tells its collection of these itself (no connection per photo).
  friend class LibraryPhoto;
  void on_editable_replaced(const std::shared_ptr<LibraryPhoto>& photo, const FileRef& old_file, const FileRef& new_file);
  void on_raw_development_modified(const std::shared_ptr<LibraryPhoto>& photo);
  LibraryPhotoSourceHoldingTank& trash_tank();
  LibraryPhotoSourceHoldingTank& offline_tank();

  std::unordered_map<std::string, std::shared_ptr<LibraryPhoto>> editable_file_table_;
  std::unordered_map<std::string, std::shared_ptr<LibraryPhoto>> development_file_table_;
  // The photos of each size in the order they were entered.
  std::unordered_map<int64_t, std::vector<std::shared_ptr<LibraryPhoto>>> filesize_to_photo_;
  std::unordered_map<const LibraryPhoto*, int64_t> photo_to_master_filesize_;
  std::unordered_map<const LibraryPhoto*, int64_t> photo_to_editable_filesize_;
  std::multimap<const LibraryPhoto*, int64_t> photo_to_raw_development_filesize_;
  Halcyra::Connections tank_relays_;
  MetadataSignal master_reimported_, editable_reimported_, source_reimported_, baseline_reimported_;
};
