/*
 * Runs one-off clean-up tasks at start-up, held by a single process-wide object that `init`
 * creates. Each task is asked for its step count as it is added, so the total is known before
 * `execute` runs the tasks in the order they were added. The tasks catch and log Glib errors
 * themselves, so one that fails this way does not keep the next from running.
 */
#include "photos/main/upgrades.h"

#include "common/log.h"
#include "photos/db/photo-table.h"
#include "photos/library-photo/library-photo-source-collection.h"
#include "photos/library-photo/library-photo.h"
#include "photos/main/app-dirs.h"
#include "photos/photo/thumbnail-cache.h"
#include "photos/util/file-utilities.h"

namespace {

std::unique_ptr<Upgrades>& instance() {
  static std::unique_ptr<Upgrades> upgrades;
  return upgrades;
}

bool is_camera_raw(const PhotoRow& row) {
  return row.master.file_format == PhotoFileFormat::RAW && row.developer == RawDeveloper::CAMERA;
}

}  // namespace

MimicsRemovalTask::MimicsRemovalTask(Glib::RefPtr<Gio::File> mimics) : mimics_(std::move(mimics)) {}

uint64_t MimicsRemovalTask::get_step_count() {
  try {
    count_ = static_cast<uint64_t>(count_files_in_directory(mimics_));
  } catch (const Glib::Error& error) {
    HLOG_DEBUG("Error on deleting mimics: %s", error.what().c_str());
  }
  return count_;
}

void MimicsRemovalTask::execute(const UpgradeProgress& progress) {
  try {
    // Uses the count left by `get_step_count`, which therefore has to run first; `add` sees to
    // that.
    delete_all_files(mimics_, {}, progress, count_);
    // A folder can only be removed when empty: if a sub-folder is left inside, this throws and the
    // mimics folder stays.
    mimics_->remove();
  } catch (const Glib::Error& error) {
    HLOG_DEBUG("Could not delete mimics: %s", error.what().c_str());
  }
}

uint64_t FixupRawThumbnailsTask::get_step_count() {
  uint64_t count = 0;
  try {
    for (auto& row : PhotoTable::get_instance()->get_all()) count += row.master.file_format == PhotoFileFormat::RAW;
  } catch (const Glib::Error& error) {
    HLOG_DEBUG("Error counting RAW photos: %s", error.what().c_str());
  }
  return count;
}

void FixupRawThumbnailsTask::execute(const UpgradeProgress&) {
  HLOG_DEBUG("Executing thumbnail deletion and fixup");
  std::vector<PhotoRow> rows;
  try {
    rows = PhotoTable::get_instance()->get_all();
  } catch (const Glib::Error& error) {
    HLOG_DEBUG("Error reading photos for the thumbnail fixup: %s", error.what().c_str());
    return;
  }
  for (auto& row : rows) {
    if (!is_camera_raw(row)) continue;
    // Looks the photo up among the loaded ones, so the library must be loaded before this runs; a
    // row without a loaded photo is skipped.
    if (auto photo = LibraryPhoto::global()->fetch(row.photo_id)) ThumbnailCache::remove(*photo);
  }
}

void Upgrades::init(bool raw_thumbs_fix_required) {
  // A second call without `internal_reset` in between keeps the existing tasks and adds none.
  g_return_if_fail(!instance());
  instance() = std::make_unique<Upgrades>();
  instance()->add(std::make_unique<MimicsRemovalTask>(AppDirs::get_data_dir()->get_child("mimics")));
  if (raw_thumbs_fix_required) instance()->add(std::make_unique<FixupRawThumbnailsTask>());
}

// Null before `init` and after `internal_reset`.
Upgrades* Upgrades::get_instance() { return instance().get(); }

void Upgrades::internal_reset() { instance().reset(); }

void Upgrades::add(std::unique_ptr<UpgradeTask> task) {
  // Counted before the move below, which leaves `task` null.
  step_count_ += task->get_step_count();
  tasks_.push_back(std::move(task));
}

void Upgrades::execute(const UpgradeProgress& progress) {
  for (auto& task : tasks_) task->execute(progress);
}
