/*
 * Fills the collection from one listing of a folder and finds its photos by URI. Each supported
 * file the monitor reports becomes a job that examines it on a worker; the finished job returns to
 * the main loop, where the photo is made and held until a batch is added. The file map changes
 * only in the added and removed notifications, so it follows the membership. The last, partial
 * batch goes in once the listing has ended and no job is outstanding. The opened file's photo must
 * be added before discovery starts, since the listing skips only files it can find in the map.
 */
#include "photos/direct/direct-photo-source-collection.h"

#include <glib.h>

#include "common/log.h"
#include "photos/direct/direct-photo.h"
#include "photos/formats/photo-file-format.h"
#include "photos/import/import-result.h"
#include "photos/monitors/directory-monitor.h"
#include "photos/photo/photo-reimport.h"
#include "photos/threads/background-job.h"
#include "photos/threads/workers.h"

namespace {

// Examines one file for its format (a read of its head and metadata), off the main loop.
class ExamineFileJob : public BackgroundJob {
 public:
  ExamineFileJob(const Glib::RefPtr<Gio::File>& file, Callback done) : BackgroundJob({}, std::move(done)) {
    params.file = file;
    params.import_id = ImportID::generate();
    params.sniffer_options = PhotoFileSnifferOptions::NO_MD5;
  }
  // Runs on a worker and touches only the job's own params; the collection reads them once the job
  // has completed.
  void execute() override { photo_create_pre_import(params); }

  PhotoImportParams params;
};

}  // namespace

std::shared_ptr<DirectPhotoSourceCollection> DirectPhotoSourceCollection::create(
    const Glib::RefPtr<Gio::File>& initial_file) {
  // The constructor is protected, so std::make_shared cannot reach it.
  return std::shared_ptr<DirectPhotoSourceCollection>(new DirectPhotoSourceCollection(initial_file));
}

DirectPhotoSourceCollection::DirectPhotoSourceCollection(const Glib::RefPtr<Gio::File>& initial_file)
    : DatabaseSourceCollection("DirectPhotoSourceCollection",
                               [](const DataSource& source) { return source.get_instance_id(); }),
      workers_(std::make_unique<Workers>(Workers::thread_per_cpu_minus_one(), false)) {
  // A file at the root of its file system has no parent; the file itself then goes to the monitor.
  Glib::RefPtr<Gio::File> folder = initial_file->get_parent();
  if (!folder) folder = initial_file;
  monitor_ = DirectoryMonitor::create(folder, false, false);
  // The handlers hold a bare this, so they must be disconnected before the collection dies;
  // stop_discovery does that, also from the destructor.
  connections_ += monitor_->signal_file_discovered().connect(
      [this](const Glib::RefPtr<Gio::File>& file, const Glib::RefPtr<Gio::FileInfo>&) { on_file_discovered(file); });
  connections_ += monitor_->signal_discovery_completed().connect([this] { on_discovery_completed(); });
  // A failed listing counts as completed, otherwise the photos still waiting for a full batch
  // would never be added.
  connections_ += monitor_->signal_discovery_failed().connect([this](const std::string& reason) {
    HLOG_WARNING("Unable to read the folder of the photo: %s", reason.c_str());
    on_discovery_completed();
  });
}

DirectPhotoSourceCollection::~DirectPhotoSourceCollection() { stop_discovery(); }

void DirectPhotoSourceCollection::start_discovery() {
  if (!monitor_->has_started()) monitor_->start_discovery();
}

void DirectPhotoSourceCollection::stop_discovery() {
  // Runs once: internal_reset calls it before dropping its reference and the destructor calls it
  // again.
  if (stopped_) return;
  stopped_ = true;
  // Disconnected before the monitor closes, so no signal can hand a new file to workers that are
  // shutting down.
  connections_.clear();
  monitor_->close();
  // Jobs still queued complete as cancelled; the running ones are waited for.
  workers_->shutdown();
}

// Two Gio::File objects for one location are different pointers but give the same URI.
std::string DirectPhotoSourceCollection::key_of(const Glib::RefPtr<Gio::File>& file) { return file->get_uri(); }

bool DirectPhotoSourceCollection::has_file(const Glib::RefPtr<Gio::File>& file) const {
  return file_map_.count(key_of(file)) > 0;
}

std::shared_ptr<DirectPhoto> DirectPhotoSourceCollection::get_file_source(const Glib::RefPtr<Gio::File>& file) const {
  auto it = file_map_.find(key_of(file));
  return it == file_map_.end() ? nullptr : it->second;
}

bool DirectPhotoSourceCollection::holds_type_of_source(const DataSource& source) const {
  return dynamic_cast<const DirectPhoto*>(&source) != nullptr;
}

// When a reimport fails, photo still holds the member although an error text is returned, so
// callers must check the result and not the pointer.
std::optional<std::string> DirectPhotoSourceCollection::fetch(
    const Glib::RefPtr<Gio::File>& file, std::shared_ptr<DirectPhoto>& photo, bool reimport,
    const std::shared_ptr<PhotoReimportMasterState>& prepared) {
  photo = get_file_source(file);
  if (!photo) {
    const ImportResult result = DirectPhoto::internal_import(file, photo);
    if (result == ImportResult::SUCCESS) return std::nullopt;
    return import_result_to_string(result);
  }
  if (!reimport) return std::nullopt;

  // The program's own rewrite of a JPEG (or of the metadata only) keeps the user's orientation.
  std::optional<Orientation> restore;
  // Taken before the reimport replaces the row's values, and put back after it.
  if (photo->only_metadata_changed() || photo->get_master_file_format() == PhotoFileFormat::JFIF)
    restore = photo->get_orientation();
  try {
    auto state = prepared ? prepared : photo->prepare_for_reimport_master();
    if (!state) return import_result_to_string(ImportResult::FILE_ERROR);
    photo->finish_reimport_master(state);
    if (restore) photo->fixup_orientation_after_reimport(*restore);
    // Comes last because the reimport may have changed the exposure time this compares with the
    // file's.
    photo->settle_undated_exposure_time();
  } catch (const Glib::Error& error) {
    return error.what();
  }
  return std::nullopt;
}

void DirectPhotoSourceCollection::reimport_photo(const std::shared_ptr<DirectPhoto>& photo,
                                                 const std::shared_ptr<PhotoReimportMasterState>& prepared) {
  photo->discard_prefetched(true);
  std::shared_ptr<DirectPhoto> fetched;
  (void)fetch(photo->get_master_file(), fetched, true, prepared);
}

void DirectPhotoSourceCollection::on_file_discovered(const Glib::RefPtr<Gio::File>& file) {
  const std::string key = key_of(file);
  // The map check also skips the opened file, which is a member before the listing starts; the
  // second check keeps a file reported twice from being examined twice.
  if (file_map_.count(key) || examining_.count(key) || !photo_file_format_is_file_supported(file)) return;
  examining_[key] = true;
  ++outstanding_;
  // A completion already posted may arrive after the collection has gone.
  std::weak_ptr<DataCollection> self = weak_from_this();
  auto job = std::make_shared<ExamineFileJob>(file, [self](BackgroundJob& job) {
    // Once the collection has gone the lock fails and the result is dropped with the job.
    if (auto collection = std::static_pointer_cast<DirectPhotoSourceCollection>(self.lock()))
      collection->on_file_examined(static_cast<ExamineFileJob&>(job).params);
  });
  // Below the window's own events, so a large folder does not hold up drawing and input.
  job->set_completion_priority(G_PRIORITY_DEFAULT_IDLE);
  workers_->enqueue(job);
}

void DirectPhotoSourceCollection::on_file_examined(PhotoImportParams& params) {
  // Counted down before anything can return or fail, so an unreadable file cannot keep discovery
  // from finishing.
  --outstanding_;
  const std::string key = key_of(params.file);
  examining_.erase(key);
  if (stopped_) return;
  // Checked again, because a photo of the file may have been added while the worker had it.
  if (!file_map_.count(key)) {
    try {
      prepared_photos_.push_back(DirectPhoto::import_prepared(params));
    } catch (const Glib::Error& error) {
      HLOG_WARNING("Error fetching file: %s", error.what().c_str());
    }
    // With 1200 new files, batches go in at 500 and 1000 photos, and the last 200 follow when the
    // final job is back and the listing has ended.
    if (prepared_photos_.size() >= DISCOVERED_BATCH) flush_prepared_photos();
  }
  finish_if_done();
}

void DirectPhotoSourceCollection::on_discovery_completed() {
  discovery_completed_ = true;
  finish_if_done();
}

// Called from both ends, since either the listing or the last job may finish last. In a folder
// with no other images the listing ends with nothing outstanding and the flush does nothing.
void DirectPhotoSourceCollection::finish_if_done() {
  if (is_discovery_done()) flush_prepared_photos();
}

void DirectPhotoSourceCollection::flush_prepared_photos() {
  if (prepared_photos_.empty()) return;
  DataObjectList batch(prepared_photos_.begin(), prepared_photos_.end());
  // Emptied before add_many, so a handler that leads back here cannot add the same photos twice.
  prepared_photos_.clear();
  add_many(batch);
}

// The map is filled before the base class notifies, so handlers can already find the new photos by
// file. The key comes from the photo's file, which must therefore stay the same while it is a
// member.
void DirectPhotoSourceCollection::notify_items_added(const DataObjectList& added) {
  for (const auto& object : added) {
    auto photo = std::dynamic_pointer_cast<DirectPhoto>(object);
    if (!photo) continue;
    const std::string key = key_of(photo->get_file());
    if (file_map_.count(key)) HLOG_FATAL("assertion failed: !file_map.has_key (file)");
    file_map_[key] = photo;
  }
  DatabaseSourceCollection::notify_items_added(added);
}

void DirectPhotoSourceCollection::notify_items_removed(const DataObjectList& removed) {
  for (const auto& object : removed) {
    auto photo = std::dynamic_pointer_cast<DirectPhoto>(object);
    if (!photo) continue;
    // Every member must have an entry; a missing one means the map and the collection no longer
    // agree.
    if (file_map_.erase(key_of(photo->get_file())) == 0) HLOG_FATAL("assertion failed: is_removed");
  }
  DatabaseSourceCollection::notify_items_removed(removed);
}
