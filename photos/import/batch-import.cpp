/*
 * Drives a batch import from job callbacks and timers. A sniffer lists the files, a prepare job
 * delivers them in clusters, duplicates are filtered out, import jobs read the rest, rows are
 * written in groups, thumbnails follow, and a display timer shows the sources before slices of
 * them enter the library. Every prepared file has to be counted through file_import_complete()
 * once, whether it succeeds, fails or is cancelled, because that count against the number of
 * prepared files ends the batch. Completion flushes the last sources and then reports the
 * manifest.
 */
#include "photos/import/batch-import.h"

#include <algorithm>
#include <iterator>

#include "common/awaiters.h"
#include "common/log.h"
#include "photos/config/config-facade.h"
#include "photos/db/backing-photo-table.h"
#include "photos/db/database-table.h"
#include "photos/db/video-table.h"
#include "photos/import/duplicated-file.h"
#include "photos/import/import-result.h"
#include "photos/import/prepare-files-job.h"
#include "photos/import/prepared-file-import-job.h"
#include "photos/library-photo/library-photo-source-collection.h"
#include "photos/library-photo/library-photo.h"
#include "photos/main/application.h"
#include "photos/media/event-source-collection.h"
#include "photos/media/event.h"
#include "photos/media/media-collection-registry.h"
#include "photos/tags/tag-source-collection.h"
#include "photos/tags/tag.h"
#include "photos/threads/clock.h"
#include "photos/threads/workers.h"
#include "photos/tombstone/tombstone.h"
#include "photos/util/file-utilities.h"
#include "photos/video/video-source-collection.h"
#include "photos/video/video.h"

std::shared_ptr<BatchImport> BatchImport::create(Jobs jobs, std::string name, CompletionCallback callback,
                                                 const Jobs& prefailed, const Jobs& pre_already_imported,
                                                 Glib::RefPtr<Gio::Cancellable> cancellable,
                                                 std::shared_ptr<BatchImportRoll> import_roll,
                                                 const std::shared_ptr<ImportManifest>& skip_manifest,
                                                 std::shared_ptr<Clock> clock) {
  // The exit signal and the timer are hooked up here and not in the constructor, because a shared
  // pointer to the batch exists only after construction.
  std::shared_ptr<BatchImport> batch(new BatchImport(std::move(jobs), std::move(name), std::move(callback), prefailed,
                                                     pre_already_imported, std::move(cancellable),
                                                     std::move(import_roll), std::move(clock)));
  // Files imported by the earlier run form the skip set that schedule() gives to the sniffer;
  // without a manifest the set stays null.
  if (skip_manifest) {
    batch->skipset_ = std::make_shared<ImportFileSet>();
    for (const auto& source : skip_manifest->imported) batch->skipset_->insert(source->get_file());
  }
  if (Application::exists()) {
    // A weak pointer, so that the application's exit signal does not keep a finished batch alive.
    std::weak_ptr<BatchImport> weak = batch;
    batch->exiting_connection_ = Application::get_instance()->signal_exiting().connect([weak](bool) {
      if (auto self = weak.lock()) self->user_halt();
    });
  }
  // The timer keeps the batch alive until a tick finds nothing to show after completion.
  batch->display_timer_ = batch->clock_->add_timeout(G_PRIORITY_DEFAULT, DISPLAY_MSEC,
                                                     [batch] { return batch->display_imported_timer(); });
  return batch;
}

// Null arguments get defaults: a roll of its own, and with it a new import id, a private
// cancellable, and the main loop's clock. Passing a roll lets several batches share one import id.
BatchImport::BatchImport(Jobs jobs, std::string name, CompletionCallback callback, const Jobs& prefailed,
                         const Jobs& pre_already_imported, Glib::RefPtr<Gio::Cancellable> cancellable,
                         std::shared_ptr<BatchImportRoll> import_roll, std::shared_ptr<Clock> clock)
    : jobs_(std::move(jobs)),
      import_roll_(import_roll ? std::move(import_roll) : std::make_shared<BatchImportRoll>()),
      name_(std::move(name)),
      callback_(std::move(callback)),
      manifest_(std::make_shared<ImportManifest>(prefailed, pre_already_imported)),
      cancellable_(cancellable ? std::move(cancellable) : Gio::Cancellable::create()),
      clock_(clock ? std::move(clock) : Clock::main_loop()),
      max_outstanding_import_jobs_(Workers::thread_per_cpu_minus_one()) {}

BatchImport::~BatchImport() { exiting_connection_.disconnect(); }

// One pool for the whole process, made on first use and not deleted, so all batches share it.
Workers& BatchImport::feeder_workers() {
  static Workers* workers = new Workers(1, true);
  return *workers;
}

Workers& BatchImport::import_workers() {
  static Workers* workers = new Workers(Workers::thread_per_cpu_minus_one(), true);
  return *workers;
}

void BatchImport::schedule() {
  if (scheduled_) HLOG_FATAL("assertion failed: (scheduled == false)");
  scheduled_ = true;
  starting_.emit();

  auto self = shared_from_this();
  // The callbacks capture a bare this, so the job is also given a shared pointer to the batch as
  // its owner.
  auto sniffer = std::make_shared<WorkSniffer>(
      self, jobs_, [this](BackgroundJob& job) { on_work_sniffed_out(static_cast<WorkSniffer&>(job)); },
      cancellable_, [this](BackgroundJob& job) { on_sniffer_cancelled(static_cast<WorkSniffer&>(job)); }, skipset_);
  feeder_workers().enqueue(sniffer);
  // Repeats until removed and holds the batch, so both sniffer callbacks have to remove it.
  working_timer_ = clock_->add_timeout(G_PRIORITY_DEFAULT, DISPLAY_MSEC, [self] {
    self->report_progress(0);
    return true;
  });
}

// Only raises the cancel flag. The batch still ends through the cancellation callbacks, which
// count and report the files under way.
void BatchImport::user_halt() { cancellable_->cancel(); }

// Picks how many waiting thumbnails to show in one tick, growing with the backlog: 24 waiting
// gives 1, 30 gives 1 << 3 = 8, 100 gives 1 << 6 = 64. The bound of 360 keeps the shift at 16 or
// less, and the final minimum caps the count at what is waiting.
int BatchImport::display_count(int waiting, bool cancelled) {
  int count;
  if (cancelled)
    count = 24;
  else if (waiting <= 24)
    count = 1;
  else if (waiting < 360)
    count = 1 << (waiting / 24 + 2);
  else
    count = 65536;
  return std::min(count, waiting);
}

// Until the first bytes are completed it signals preparing; after that it signals progress, and
// only for a nonzero increment. Both share one time stamp, so signals are spaced by PROGRESS_MSEC.
// An increment that arrives too early raises no signal, but its bytes are included in the next
// one.
void BatchImport::report_progress(uint64_t increment) {
  completed_bytes_ += increment;
  const uint64_t now = clock_->now_ms();
  if (completed_bytes_ == 0) {
    if (now - last_preparing_ms_ > PROGRESS_MSEC) {
      last_preparing_ms_ = now;
      preparing_.emit();
    }
  } else if (increment != 0 && now - last_preparing_ms_ > PROGRESS_MSEC) {
    last_preparing_ms_ = now;
    progress_.emit(completed_bytes_, total_bytes_);
  }
}

void BatchImport::assert_not_completed() const {
  if (completed_) HLOG_FATAL("assertion failed: (!completed)");
}

void BatchImport::on_work_sniffed_out(WorkSniffer& sniffer) {
  assert_not_completed();
  // A fatal failure ends the batch here even when other files were found.
  if (!report_failures(sniffer) || sniffer.files_to_prepare.empty()) {
    clock_->remove(working_timer_);
    working_timer_ = 0;
    report_completed("work sniffed out: nothing to do");
    return;
  }
  total_bytes_ = sniffer.total_bytes;
  // Cancellation ends in the same method as normal completion, since files handed over before it
  // still have to be counted against a total.
  auto job = std::make_shared<PrepareFilesJob>(
      shared_from_this(), sniffer.files_to_prepare,
      [this](BackgroundJob&, const std::shared_ptr<NotificationObject>& user) {
        on_file_prepared(static_cast<PreparedFileCluster&>(*user).list);
      },
      [this](BackgroundJob& job) { done_preparing_files(static_cast<PrepareFilesJob&>(job), "on_files_prepared"); },
      cancellable_,
      [this](BackgroundJob& job) {
        done_preparing_files(static_cast<PrepareFilesJob&>(job), "on_file_prepare_cancelled");
      });
  feeder_workers().enqueue(job);
  clock_->remove(working_timer_);
  working_timer_ = 0;
}

void BatchImport::on_sniffer_cancelled(WorkSniffer& sniffer) {
  assert_not_completed();
  report_failures(sniffer);
  report_completed("work sniffer cancelled");
  clock_->remove(working_timer_);
  working_timer_ = 0;
}

void BatchImport::on_file_prepared(const std::vector<std::shared_ptr<PreparedFile>>& list) {
  assert_not_completed();
  Halcyra::spawn(process_prepared_files(shared_from_this(), list), "BatchImport.process_prepared_files");
}

// Takes the batch and the list by value: the coroutine outlives the call that started it, and a
// reference to the cluster's list could dangle after the first suspension. The idle wait before
// each file lets the main loop run between duplicate checks.
Halcyra::Task<void> BatchImport::process_prepared_files(std::shared_ptr<BatchImport> self,
                                                        std::vector<std::shared_ptr<PreparedFile>> list) {
  for (const auto& prepared : list) {
    co_await Halcyra::idle(G_PRIORITY_DEFAULT_IDLE);
    self->process_prepared_file(prepared);
  }
  // The files were merely queued above, so the pool is fed once for the whole cluster.
  self->flush_import_jobs();
}

// Decides whether a prepared file is new. It looks for the same file among photos, then videos,
// then for the same content among videos, this import and photos. A duplicate is reported and
// counted at once; a new file joins ready_files_ and is counted at a later stage.
void BatchImport::process_prepared_file(const std::shared_ptr<PreparedFile>& prepared) {
  const auto& file = prepared->file;
  const std::string path = file->get_path();
  std::shared_ptr<BatchImportResult> result;

  LibraryPhotoSourceCollectionState photo_state = LibraryPhotoSourceCollectionState::UNKNOWN;
  if (auto photo = LibraryPhoto::global()->get_state_by_file(file, photo_state)) {
    switch (photo_state) {
      case LibraryPhotoSourceCollectionState::ONLINE:
      case LibraryPhotoSourceCollectionState::OFFLINE:
      case LibraryPhotoSourceCollectionState::EDITABLE:
      case LibraryPhotoSourceCollectionState::DEVELOPER:
        result = std::make_shared<BatchImportResult>(prepared->job, file, path, path,
                                                     DuplicatedFile::create_from_file(photo->get_master_file()),
                                                     ImportResult::PHOTO_EXISTS);
        // The file has just been read from disk, so a photo held as offline is reachable again,
        // though the import still reports it as existing.
        if (photo_state == LibraryPhotoSourceCollectionState::OFFLINE) photo->mark_online();
        break;
      // A trashed photo does not settle the matter here; the content check below may bring it
      // back.
      case LibraryPhotoSourceCollectionState::TRASH: break;
      default: HLOG_FATAL("Unknown LibraryPhotoSourceCollection state: %s", to_string(photo_state));
    }
  }
  auto videos = VideoSourceCollection::global();
  if (!result && videos) {
    auto [video_state, video] = videos->get_state_by_file(file);
    if (video) {
      switch (video_state) {
        case VideoSourceCollectionState::ONLINE:
        case VideoSourceCollectionState::OFFLINE:
          result = std::make_shared<BatchImportResult>(prepared->job, file, path, path,
                                                       DuplicatedFile::create_from_file(video->get_master_file()),
                                                       ImportResult::PHOTO_EXISTS);
          if (video_state == VideoSourceCollectionState::OFFLINE) video->mark_online();
          break;
        case VideoSourceCollectionState::TRASH: break;
        default: HLOG_FATAL("Unknown VideoSourceCollection state: %d", static_cast<int>(video_state));
      }
    }
  }
  if (result) {
    report_failure(result);
    file_import_complete();
    return;
  }

  // True means the file was restored and counted already. False may still leave a result behind,
  // which is reported below.
  if (prepared->is_video && check_duplicate_video(prepared, result)) return;
  if (auto first = get_in_current_import(*prepared)) {
    result = std::make_shared<BatchImportResult>(prepared->job, file, path, path, DuplicatedFile::create_from_file(first),
                                                 ImportResult::PHOTO_EXISTS);
  } else if (check_duplicate_photo(prepared, result)) {
    return;
  }
  if (result) {
    report_failure(result);
    file_import_complete();
    return;
  }
  report_progress(0);
  ready_files_.push_back(prepared);
}

// Returns true when an offline video was brought back and fully accounted for. Otherwise returns
// false, with result set if the video is a duplicate and untouched if it is not.
bool BatchImport::check_duplicate_video(const std::shared_ptr<PreparedFile>& prepared,
                                        std::shared_ptr<BatchImportResult>& result) {
  const auto& file = prepared->file;
  auto videos = VideoSourceCollection::global();
  if (!videos || !Video::is_duplicate(file, prepared->full_md5)) return false;
  auto ids = VideoTable::get_instance()->get_duplicate_ids(file->get_path(), prepared->full_md5);
  if (ids.empty()) HLOG_FATAL("assertion failed: (duplicate_ids.length > 0)");
  auto duplicate = DuplicatedFile::create_from_video_id(ids.front());
  ImportResult value = ImportResult::PHOTO_EXISTS;
  if (mark_duplicates_online_) {
    auto& offline = videos->get_offline_bin();
    // A match by path is preferred; a match by content covers a video that has moved, which is why
    // the master file is set again below.
    auto found = offline.fetch_by_master_file(file);
    if (!found) found = offline.fetch_by_md5(prepared->full_md5);
    if (auto video = std::dynamic_pointer_cast<Video>(found)) {
      HLOG_DEBUG("duplicate video found offline, marking as online: %s", file->get_path().c_str());
      video->set_master_file(file);
      video->mark_online();
      duplicate.reset();
      manifest_->imported.push_back(video);
      value = ImportResult::SUCCESS;
    }
  }
  result = std::make_shared<BatchImportResult>(prepared->job, file, file->get_path(), file->get_path(), duplicate, value);
  if (value != ImportResult::SUCCESS) return false;
  // Filed before the count that may complete the batch.
  manifest_->add_result(result);
  report_progress(prepared->filesize);
  file_import_complete();
  return true;
}

// Returns true when an existing photo was restored from the trash or the offline set and counted.
// Otherwise returns false, with result set for a plain duplicate. The trash is tried first, and
// within each place the path comes before the checksum; an empty checksum is not searched for.
bool BatchImport::check_duplicate_photo(const std::shared_ptr<PreparedFile>& prepared,
                                        std::shared_ptr<BatchImportResult>& result) {
  const auto& file = prepared->file;
  const std::string path = file->get_path();
  const std::optional<std::string> md5 = prepared->full_md5;
  if (!photo_is_duplicate(file, std::nullopt, md5, prepared->file_format)) return false;
  const auto& photos = LibraryPhoto::global();
  std::shared_ptr<LibraryPhoto> restored;
  if (untrash_duplicates_) {
    restored = photos->get_trashed_by_file(file);
    if (!restored && !prepared->full_md5.empty()) restored = photos->get_trashed_by_md5(prepared->full_md5);
    if (restored) {
      HLOG_DEBUG("duplicate linked photo found in trash, untrashing and removing transforms for %s", path.c_str());
      restored->set_master_file(file);
      restored->untrash();
      restored->remove_all_transformations();
    }
  }
  if (!restored && mark_duplicates_online_) {
    restored = photos->get_offline_by_file(file);
    if (!restored && !prepared->full_md5.empty()) restored = photos->get_offline_by_md5(prepared->full_md5);
    if (restored) {
      HLOG_DEBUG("duplicate photo found marked offline, marking online: %s", path.c_str());
      restored->set_master_file(file);
      restored->mark_online();
    }
  }
  if (restored) {
    // A restored photo counts as imported, so it enters the manifest with SUCCESS. This has to
    // precede file_import_complete(), which may hand out the manifest.
    manifest_->imported.push_back(restored);
    manifest_->add_result(
        std::make_shared<BatchImportResult>(prepared->job, file, path, path, nullptr, ImportResult::SUCCESS));
    report_progress(restored->get_filesize());
    file_import_complete();
    return true;
  }
  HLOG_DEBUG("duplicate photo detected, not importing %s", path.c_str());
  auto ids = photo_get_duplicate_ids(file, std::nullopt, md5, prepared->file_format);
  if (ids.empty()) HLOG_FATAL("assertion failed: (photo_ids.length > 0)");
  result = std::make_shared<BatchImportResult>(prepared->job, file, path, path,
                                               DuplicatedFile::create_from_photo_id(ids.front()),
                                               ImportResult::PHOTO_EXISTS);
  return false;
}

// Looks up and registers in one step, since emplace() keeps an existing entry. For A and then B
// with the same checksum, A returns null and is stored, and B returns A.
Glib::RefPtr<Gio::File> BatchImport::get_in_current_import(const PreparedFile& prepared) {
  auto [it, inserted] = imported_full_md5_table_.emplace(prepared.full_md5, prepared.file);
  return inserted ? Glib::RefPtr<Gio::File>() : it->second;
}

// Fills the pool up to its limit, with thumbnail jobs ahead of new reads so that files already in
// the database are finished first. What does not fit stays queued until a later job callback calls
// this again.
void BatchImport::flush_import_jobs() {
  Workers& pool = import_workers();
  auto self = shared_from_this();
  while (!completed_imports_.empty() && pool.get_pending_job_count() < max_outstanding_import_jobs_) {
    auto completed = completed_imports_.front();
    completed_imports_.pop_front();
    pool.enqueue(std::make_shared<ThumbnailWriterJob>(
        self, completed,
        [this](BackgroundJob& job) { on_thumbnail_writer_completed(static_cast<ThumbnailWriterJob&>(job)); },
        cancellable_,
        [this](BackgroundJob& job) { on_thumbnail_writer_cancelled(static_cast<ThumbnailWriterJob&>(job)); }));
  }
  while (!ready_files_.empty() && pool.get_pending_job_count() < max_outstanding_import_jobs_) {
    auto prepared = ready_files_.front();
    ready_files_.pop_front();
    // Counts reads and not thumbnail jobs: write_ready_rows_when_due() uses it to tell whether
    // more rows can still arrive.
    ++import_jobs_outstanding_;
    pool.enqueue(std::make_shared<PreparedFileImportJob>(
        self, prepared, import_roll_->import_id,
        [this](BackgroundJob& job) { on_import_files_completed(static_cast<PreparedFileImportJob&>(job)); },
        cancellable_,
        [this](BackgroundJob& job) { on_import_files_cancelled(static_cast<PreparedFileImportJob&>(job)); }));
  }
}

void BatchImport::done_preparing_files(PrepareFilesJob& job, const char*) {
  assert_not_completed();
  report_failures(job);
  // From here on the total is known. Files may have been counted before this, so a batch whose
  // last file is already done has to be completed below, as no further count would do it.
  file_imports_to_perform_ = job.prepared_files;
  if (file_imports_to_perform_ < file_imports_completed_)
    HLOG_FATAL("assertion failed: (file_imports_to_perform >= file_imports_completed)");
  flush_import_jobs();
  if (completed_) return;
  if (file_imports_to_perform_ == 0)
    report_completed("no files prepared for import");
  else if (file_imports_to_perform_ == file_imports_completed_)
    report_completed("completed preparing files, all outstanding imports completed");
}

void BatchImport::on_import_files_completed(PreparedFileImportJob& job) {
  assert_not_completed();
  // Lowered before the rows are considered, because a partial group is written only when no read
  // is outstanding.
  --import_jobs_outstanding_;
  if (job.not_ready) HLOG_FATAL("assertion failed: (job.not_ready == null)");
  if (job.failed) {
    report_failure(job.failed);
    file_import_complete();
  }
  if (job.ready) unwritten_rows_.push_back(job.ready);
  write_ready_rows_when_due();
  // Comes after the write, so that the thumbnail jobs of freshly written rows can start in this
  // turn.
  flush_import_jobs();
}

// Gathers rows so that one transaction covers many files. A full slice is written at once, a
// smaller rest when no file is being read or waiting to be.
void BatchImport::write_ready_rows_when_due() {
  // A file that waits for the pool will be read and come back here; without one, nothing would.
  if (unwritten_rows_.size() >= FLUSH_SLICE || (import_jobs_outstanding_ == 0 && ready_files_.empty()))
    write_ready_rows();
}

namespace {

// The files this import put into the library folder for a read file.
std::vector<Glib::RefPtr<Gio::File>> library_copies_of(const ReadyForImport& ready) {
  std::vector<Glib::RefPtr<Gio::File>> copies;
  // A final file equal to the source was imported in place and is the user's original. It must
  // stay off this list, because remove_copies() deletes what is on it.
  if (!file_equal(ready.final_file, ready.prepared_file->file)) copies.push_back(ready.final_file);
  if (ready.photo_import_params) {
    const auto& sibling = ready.photo_import_params->associated_file;
    if (sibling && !file_equal(sibling, ready.prepared_file->associated_file)) copies.push_back(sibling);
  }
  return copies;
}

void remove_copies(const std::vector<Glib::RefPtr<Gio::File>>& copies) {
  for (const auto& copy : copies) {
    HLOG_DEBUG("Deleting aborted import copy %s", copy->get_path().c_str());
    try {
      copy->remove();
    } catch (const Glib::Error& error) {
      HLOG_WARNING("Unable to delete copy of imported file (aborted import) %s: %s", copy->get_path().c_str(),
                   error.what().c_str());
    }
  }
}

}  // namespace

// Writes the gathered rows in one transaction, then sorts them by outcome. Files whose row is
// committed go on to the thumbnail stage; for the others the library copies are removed and a
// failure is counted.
void BatchImport::write_ready_rows() {
  if (unwritten_rows_.empty()) return;
  std::vector<std::shared_ptr<ReadyForImport>> rows;
  rows.swap(unwritten_rows_);
  std::vector<std::shared_ptr<MediaSource>> sources(rows.size());
  // Starting from an error makes rows that the loop does not reach count as failed.
  std::vector<ImportResult> results(rows.size(), ImportResult::DATABASE_ERROR);
  DatabaseTable::begin_transaction();
  for (size_t i = 0; i < rows.size(); ++i) {
    // An error that rolled the transaction back took the rows before it along; the rest would
    // commit one by one, and none of them may pass for written.
    if (sqlite3_get_autocommit(DatabaseTable::db()) != 0) break;
    const auto& ready = rows[i];
    if (auto tombstones = TombstoneSourceCollection::global())
      if (auto tombstone = tombstones->locate(ready->final_file)) tombstones->resurrect(tombstone);

    ImportResult& result = results[i];
    if (ready->is_video) {
      auto [video_result, video] = Video::import_create(*ready->video_import_params);
      result = video_result;
      sources[i] = video;
    } else {
      std::shared_ptr<LibraryPhoto> photo;
      result = LibraryPhoto::import_create(*ready->photo_import_params, photo);
      sources[i] = photo;
      if (result == ImportResult::SUCCESS && photo) {
        // The paired JPEG is registered before the developer is chosen, since that choice asks
        // whether the camera version is available. A failure here is logged and the photo is kept.
        if (const auto& sibling = ready->photo_import_params->associated_file) {
          BackingPhotoRow backing;
          backing.filepath = sibling->get_path();
          backing.file_format = PhotoFileFormat::JFIF;
          HLOG_DEBUG("Associating %s with sibling %s", ready->final_file->get_path().c_str(), sibling->get_path().c_str());
          try {
            photo->add_backing_photo_for_development(RawDeveloper::CAMERA, backing);
          } catch (const Glib::Error& error) {
            HLOG_WARNING("Unable to associate JPEG with RAW. File: %s Error: %s", sibling->get_path().c_str(),
                         error.what().c_str());
          }
        }
        if (photo->get_master_file_format() == PhotoFileFormat::RAW) {
          RawDeveloper developer = ConfigFacade::get_instance()->get_default_raw_developer();
          if (developer == RawDeveloper::CAMERA && !photo->is_raw_developer_available(RawDeveloper::CAMERA))
            developer = RawDeveloper::EMBEDDED;
          photo->set_default_raw_developer(developer);
          photo->set_raw_developer(developer);
        }
      }
    }
  }
  // Has to be read before the commit: 0 means the transaction is still open, while after a commit
  // autocommit is on again and would tell nothing.
  bool committed = sqlite3_get_autocommit(DatabaseTable::db()) == 0;
  try {
    DatabaseTable::commit_transaction();
  } catch (const Glib::Error& error) {
    HLOG_WARNING("Unable to write %zu imported files into the library: %s", rows.size(), error.what().c_str());
    committed = false;
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    const auto& ready = rows[i];
    // Without a commit no row may pass as written. If two of three rows succeeded and the commit
    // fails, all three become DATABASE_ERROR and lose their copies.
    if (!committed) {
      results[i] = ImportResult::DATABASE_ERROR;
      sources[i].reset();
    }
    if (results[i] != ImportResult::SUCCESS || !sources[i]) {
      // A copy without its row would be left in the library folder as a stray file.
      remove_copies(library_copies_of(*ready));
      auto failed = ready->batch_result;
      // SUCCESS without a source object is turned into an error, so that the manifest does not
      // list it as imported.
      failed->result = results[i] == ImportResult::SUCCESS ? ImportResult::DATABASE_ERROR : results[i];
      HLOG_DEBUG("on_import_file_completed: %s", import_result_to_string(failed->result).c_str());
      report_failure(failed);
      file_import_complete();
      continue;
    }
    auto completed = std::make_shared<CompletedImportObject>(sources[i], ready->get_thumbnails(),
                                                             ready->prepared_file->job, ready->batch_result);
    completed->prepared_file = ready->prepared_file;
    // Kept so that undo_import() can delete the copies if the thumbnail stage fails or is
    // cancelled.
    completed->library_copies = library_copies_of(*ready);
    completed_imports_.push_back(completed);
  }
}

// A cancelled job leaves its file unread, failed or ready. In each case one failure is reported
// and one file counted. Even a ready file has no row yet, so nothing needs undoing in the
// database.
void BatchImport::on_import_files_cancelled(PreparedFileImportJob& job) {
  assert_not_completed();
  --import_jobs_outstanding_;
  if (job.not_ready) {
    const auto& prepared = job.not_ready;
    const std::string path = prepared->file->get_path();
    report_failure(std::make_shared<BatchImportResult>(prepared->job, prepared->file, path, path, nullptr,
                                                       ImportResult::USER_ABORT));
    file_import_complete();
  } else if (job.failed) {
    report_failure(job.failed);
    file_import_complete();
  } else if (job.ready) {
    report_failure(job.ready->abort());
    file_import_complete();
  }
  // This may have been the last outstanding read, and rows gathered earlier would otherwise wait
  // with nothing left to trigger their write.
  write_ready_rows_when_due();
  flush_import_jobs();
}

namespace {

// Removes the row, and the copies that only this import put into the library.
void undo_import(const CompletedImportObject& completed) {
  if (auto photo = std::dynamic_pointer_cast<LibraryPhoto>(completed.source))
    LibraryPhoto::import_failed(*photo);
  else if (auto video = std::dynamic_pointer_cast<Video>(completed.source))
    Video::import_failed(video);
  remove_copies(completed.library_copies);
}

}  // namespace

// The row is already committed at this point, so a thumbnail failure has to undo the import. On
// success the source enters the manifest, but the file is counted only once show_waiting() has
// shown it.
void BatchImport::on_thumbnail_writer_completed(ThumbnailWriterJob& job) {
  assert_not_completed();
  auto completed = job.completed_import_source;
  if (completed->batch_result->result != ImportResult::SUCCESS) {
    HLOG_WARNING("Failed to import %s: unable to write thumbnails (%s)", completed->source->to_string().c_str(),
                 import_result_to_string(completed->batch_result->result).c_str());
    undo_import(*completed);
    report_failure(completed->batch_result);
    file_import_complete();
  } else {
    manifest_->imported.push_back(completed->source);
    manifest_->add_result(completed->batch_result);
    ready_thumbnails_.push_back(completed);
  }
  flush_import_jobs();
}

void BatchImport::on_thumbnail_writer_cancelled(ThumbnailWriterJob& job) {
  assert_not_completed();
  auto completed = job.completed_import_source;
  // Takes back the committed row and the copies before the abort is reported.
  undo_import(*completed);
  // The carried result still says SUCCESS from the import job, yet nothing entered the library.
  const auto& prepared = completed->prepared_file;
  const auto& original = completed->original_job;
  report_failure(std::make_shared<BatchImportResult>(original, prepared ? prepared->file : completed->batch_result->file,
                                                     original->get_source_identifier(), original->get_dest_identifier(),
                                                     nullptr, ImportResult::USER_ABORT));
  file_import_complete();
  flush_import_jobs();
}

// Runs on each display tick. An empty queue ends the timer only after completion, and with it goes
// the timer's hold on the batch; before that, more thumbnails may still come.
bool BatchImport::display_imported_timer() {
  if (ready_thumbnails_.empty()) {
    if (!completed_) return true;
    display_timer_ = 0;
    return false;
  }
  const int waiting = static_cast<int>(ready_thumbnails_.size());
  const bool cancelled = is_cancelled();
  int count = display_count(waiting, cancelled);
  if (cancelled) HLOG_DEBUG("Importing %d photos at once", waiting);
  // Once every file left only waits to be shown, the pace of one a tick would hold a finished import
  // back for up to 24 ticks: what waits goes a library slice a turn, in turns the loop has free.
  const bool only_showing_left =
      file_imports_to_perform_ != -1 && file_imports_to_perform_ - file_imports_completed_ == waiting;
  // With 100 files to import, 90 counted and 10 waiting, nothing but showing is left, so up to a
  // whole slice goes in this tick instead of one.
  if (only_showing_left) count = std::max(count, std::min(waiting, static_cast<int>(FLUSH_SLICE)));
  show_waiting(count);
  if (only_showing_left && !cancelled) drain_waiting();
  return true;
}

void BatchImport::show_waiting(int count) {
  const bool cancelled = is_cancelled();
  while (count-- > 0 && !ready_thumbnails_.empty()) {
    auto completed = ready_thumbnails_.front();
    ready_thumbnails_.pop_front();
    PixbufPtr preview = completed->user_preview;
    // Drops the pixel data now, since the object itself may wait in ready_sources_ for some time.
    completed->user_preview = PixbufPtr();
    completed->thumbnails.reset();
    // Must come before file_import_complete(): the last count completes the batch, which flushes
    // this queue, and a source added later would miss the library.
    ready_sources_.push_back(completed);
    // The count was lowered by the loop test, so a turn of 3 with enough waiting sends 2, 1 and 0,
    // the number still to follow.
    imported_.emit(completed->source, preview, count);
    report_progress(completed->source->get_filesize());
    file_import_complete();
  }
  // Sources are gathered in groups of ten or more; a smaller rest is flushed at completion, or at
  // once when cancelled.
  if (ready_sources_.size() > 9 || cancelled) flush_ready_sources_in_slices();
}

void BatchImport::drain_waiting() {
  // The timer id doubles as a guard, so later display ticks do not start a second drain.
  if (ready_thumbnails_.empty() || drain_timer_) return;
  auto self = shared_from_this();
  // Below the toolkit's input and redraw, so that each slice waits for the frame before it.
  drain_timer_ = clock_->add_timeout(G_PRIORITY_DEFAULT_IDLE, 0, [self] {
    self->show_waiting(static_cast<int>(std::min(self->ready_thumbnails_.size(), FLUSH_SLICE)));
    if (!self->ready_thumbnails_.empty()) return true;
    self->drain_timer_ = 0;
    return false;
  });
}

// Hands over one slice immediately and the rest one slice per timer turn, so a long queue does not
// hold up the main loop. The timer clears its own id when the queue is empty.
void BatchImport::flush_ready_sources_in_slices() {
  flush_ready_sources(FLUSH_SLICE);
  if (ready_sources_.empty() || flush_timer_) return;
  auto self = shared_from_this();
  flush_timer_ = clock_->add_timeout(G_PRIORITY_DEFAULT, 0, [self] {
    self->flush_ready_sources(FLUSH_SLICE);
    if (!self->ready_sources_.empty()) return true;
    self->flush_timer_ = 0;
    return false;
  });
}

void BatchImport::flush_ready_sources(size_t limit) {
  if (ready_sources_.empty()) return;
  const auto end = ready_sources_.begin() + static_cast<std::ptrdiff_t>(std::min(limit, ready_sources_.size()));
  std::vector<std::shared_ptr<CompletedImportObject>> slice(std::make_move_iterator(ready_sources_.begin()),
                                                            std::make_move_iterator(end));
  // Removed before any library code runs, so a nested flush cannot import the same sources twice.
  ready_sources_.erase(ready_sources_.begin(), end);
  MediaSourceList all, photos, videos;
  for (const auto& completed : slice) {
    all.push_back(completed->source);
    if (std::dynamic_pointer_cast<LibraryPhoto>(completed->source))
      photos.push_back(completed->source);
    else if (std::dynamic_pointer_cast<Video>(completed->source))
      videos.push_back(completed->source);
  }
  auto registry = MediaCollectionRegistry::get_instance();
  // Transactions and frozen notifications bundle the changes of the whole slice. Each has its
  // counterpart at the end, in reverse order, and no path between may skip it.
  registry->begin_transaction_on_all();
  const auto& events = Event::global();
  const auto& tags = Tag::global();
  if (events) events->freeze_notifications();
  if (tags) tags->freeze_notifications();
  if (!photos.empty()) LibraryPhoto::global()->import_many(photos);
  if (!videos.empty())
    if (auto video_collection = VideoSourceCollection::global()) video_collection->import_many(videos);
  for (const auto& completed : slice) {
    // Caught for each file, so that one failing job neither stops the others nor leaves the
    // notifications frozen.
    try {
      completed->original_job->complete(completed->source, import_roll_);
    } catch (const Glib::Error& error) {
      HLOG_WARNING("Completion error when finalizing import of %s: %s", completed->source->to_string().c_str(),
                   error.what().c_str());
    }
  }
  Event::generate_many_events(all, import_roll_->generated_events);
  if (tags) tags->thaw_notifications();
  if (events) events->thaw_notifications();
  registry->commit_transaction_on_all();
}

// Counts one file as finished, whatever its outcome. While the total is -1, preparation is still
// running and done_preparing_files() makes the comparison later. Afterwards the count that reaches
// the total completes the batch.
void BatchImport::file_import_complete() {
  ++file_imports_completed_;
  if (file_imports_to_perform_ == -1) return;
  if (file_imports_completed_ > file_imports_to_perform_)
    HLOG_FATAL("assertion failed: (file_imports_completed <= file_imports_to_perform)");
  if (file_imports_completed_ == file_imports_to_perform_)
    report_completed("completed preparing files, all outstanding imports completed");
}

void BatchImport::report_completed(const char* reason) {
  if (completed_) HLOG_FATAL("Attempted to complete already-completed import: %s", reason);
  completed_ = true;
  // The pending slices are flushed in one go below, so their timer is no longer needed.
  if (flush_timer_) {
    clock_->remove(flush_timer_);
    flush_timer_ = 0;
  }
  flush_ready_sources();
  HLOG_DEBUG("Import complete: %s", reason);
  // Called after the flush, so the receivers find the imported sources already handed to the
  // library.
  if (callback_) callback_(manifest_, import_roll_);
  import_complete_.emit(manifest_, import_roll_);
}

// Files the result in the manifest and signals it unless it is SUCCESS. Returns false only for an
// abort not caused by the user, which also raises the fatal error signal. It does not count the
// file; callers pair it with file_import_complete() for files that were prepared.
bool BatchImport::report_failure(const std::shared_ptr<BatchImportResult>& result) {
  manifest_->add_result(result);
  if (result->result == ImportResult::SUCCESS) return true;
  import_job_failed_.emit(result);
  // The bytes of a failed file count as done, so that progress can still approach the total. An
  // unreadable size adds 0, and an aborted file adds nothing.
  if (result->file && !import_result_is_abort(result->result)) {
    uint64_t size = 0;
    try {
      size = static_cast<uint64_t>(query_total_file_size(result->file));
    } catch (const Glib::Error& error) {
      HLOG_WARNING("Unable to query file size of %s: %s", result->file->get_path().c_str(), error.what().c_str());
    }
    report_progress(size);
  }
  if (import_result_is_nonuser_abort(result->result)) {
    fatal_error_.emit(result->result, result->errmsg);
    return false;
  }
  return true;
}

// Goes through all failures even after a fatal one, so that each reaches the manifest.
bool BatchImport::report_failures(BackgroundImportJob& job) {
  bool ok = true;
  for (const auto& result : job.failed)
    if (!report_failure(result)) ok = false;
  return ok;
}
