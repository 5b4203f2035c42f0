#pragma once
// The one collection of direct-edit mode: the opened file's photo first, then every other supported
// image of its folder, found once (the folder is not watched) and added in batches of 500 while the
// folder is read, the rest when it is done. Files are examined for their format on worker threads;
// the rows and photos are made on the main loop. Photos are found by file; a photo fetched for a
// file outside the collection (a saved copy) is not added to it.
#include <giomm/file.h>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/connections.h"
#include "photos/core/database-source-collection.h"
#include "photos/photo/photo-import.h"

class DirectPhoto;
class DirectoryMonitor;
class PhotoReimportMasterState;
class Workers;

class DirectPhotoSourceCollection : public DatabaseSourceCollection {
 public:
  static constexpr size_t DISCOVERED_BATCH = 500;

  static std::shared_ptr<DirectPhotoSourceCollection> create(const Glib::RefPtr<Gio::File>& initial_file);
  ~DirectPhotoSourceCollection() override;

  // Reads the folder once; the initial file's photo is added before.
  void start_discovery();
  // Ends the folder's reads; what was not added yet is dropped.
  void stop_discovery();
  // Whether the folder has been read and every photo found is in.
  bool is_discovery_done() const { return discovery_completed_ && outstanding_ == 0; }

  // The photo of the file: the member, reimported from its file when asked; or a new photo of a file
  // outside the collection (not added). Answers the error text, none on success. `prepared`, the
  // member's file read already (off the main loop) since it was last written, stands for that read.
  std::optional<std::string> fetch(const Glib::RefPtr<Gio::File>& file, std::shared_ptr<DirectPhoto>& photo,
                                   bool reimport,
                                   const std::shared_ptr<PhotoReimportMasterState>& prepared = nullptr);
  // Drops the photo's kept picture and reads its file again (or takes `prepared` for the read).
  void reimport_photo(const std::shared_ptr<DirectPhoto>& photo,
                      const std::shared_ptr<PhotoReimportMasterState>& prepared = nullptr);
  bool has_file(const Glib::RefPtr<Gio::File>& file) const;
  std::shared_ptr<DirectPhoto> get_file_source(const Glib::RefPtr<Gio::File>& file) const;

  bool holds_type_of_source(const DataSource& source) const override;

 protected:
  explicit DirectPhotoSourceCollection(const Glib::RefPtr<Gio::File>& initial_file);

  void notify_items_added(const DataObjectList& added) override;
  void notify_items_removed(const DataObjectList& removed) override;

 private:
  static std::string key_of(const Glib::RefPtr<Gio::File>& file);
  void on_file_discovered(const Glib::RefPtr<Gio::File>& file);
  void on_file_examined(PhotoImportParams& params);
  void on_discovery_completed();
  void finish_if_done();
  void flush_prepared_photos();

  std::shared_ptr<DirectoryMonitor> monitor_;
  std::unique_ptr<Workers> workers_;
  std::unordered_map<std::string, std::shared_ptr<DirectPhoto>> file_map_;
  // Files handed to the workers and not yet back.
  std::unordered_map<std::string, bool> examining_;
  std::vector<std::shared_ptr<DirectPhoto>> prepared_photos_;
  size_t outstanding_ = 0;
  bool discovery_completed_ = false;
  bool stopped_ = false;
  Halcyra::Connections connections_;
};
