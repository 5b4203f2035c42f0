/*
 * Writes the details and tags the library holds for a photo back into its files. A change marks
 * the photo dirty and puts it on a timed queue; when it comes out, a CommitJob compares and writes
 * in the background, and the completion handler records the new file state and lifts the mark. The
 * mark outlasts cancelling and failure, so a rescan can find what is still unwritten. A pause
 * count holds the queue back during freezes and until discovery completes, and two counters,
 * outstanding total and completed, feed the progress signal.
 */
#include "photos/monitors/metadata-writer.h"

#include <glib/gi18n-lib.h>

#include <algorithm>

#include "common/log.h"
#include "photos/config/config-facade.h"
#include "photos/formats/photo-file-adapter.h"
#include "photos/formats/photo-file-format.h"
#include "photos/import/library-monitor.h"
#include "photos/library-photo/library-photo-source-collection.h"
#include "photos/library-photo/library-photo.h"
#include "photos/main/application.h"
#include "photos/metadata/photo-metadata.h"
#include "photos/model/hierarchical-tag-utilities.h"
#include "photos/monitors/library-monitor-pool.h"
#include "photos/photo/photo-reimport.h"
#include "photos/tags/tag-source-collection.h"
#include "photos/tags/tag.h"
#include "photos/threads/background-job.h"
#include "photos/threads/workers.h"

namespace {

using FileRef = Glib::RefPtr<Gio::File>;
using InfoRef = Glib::RefPtr<Gio::FileInfo>;
using PhotoRef = std::shared_ptr<LibraryPhoto>;

// Empty before init and after terminate, so callers have to test the pointer.
std::shared_ptr<MetadataWriter>& instance() {
  static std::shared_ptr<MetadataWriter> writer;
  return writer;
}

// Details under "metadata" whose change calls for a write. Orientation is reported under "image"
// and is tested separately.
const std::set<std::string> interesting_photo_details = {"name", "comment", "rating", "exposure-time"};

// Writes `metadata` into `file` through its format's writer, which saves it into a copy beside the
// file that then replaces it: a failure at any point leaves the file as it was. The file is
// blacklisted meanwhile. A file the user may not write is refused and left as it is; so is one without
// any write permission, whoever the program runs as. Answers the file's new attributes.
InfoRef write_in_place_of(const FileRef& file, PhotoFileFormat format, PhotoMetadata& metadata, const char* reason) {
  // Mode 0444 masked with 0222 gives 0 and is refused even when access is reported as writable;
  // 0644 gives 0200 and passes. Where the file has no Unix mode, the access attribute decides
  // alone. The refusal comes before the blacklisting, so it has nothing to undo.
  InfoRef access = file->query_info(G_FILE_ATTRIBUTE_ACCESS_CAN_WRITE "," G_FILE_ATTRIBUTE_UNIX_MODE);
  if (!access->get_attribute_boolean(G_FILE_ATTRIBUTE_ACCESS_CAN_WRITE) ||
      (access->has_attribute(G_FILE_ATTRIBUTE_UNIX_MODE) &&
       (access->get_attribute_uint32(G_FILE_ATTRIBUTE_UNIX_MODE) & 0222) == 0))
    throw Gio::Error(Gio::Error::PERMISSION_DENIED,
                     Glib::ustring::compose("%1 is read-only: it is left as it is", file->get_parse_name()));
  LibraryMonitor::blacklist_file(file, reason);
  try {
    photo_file_format_create_metadata_writer(format, file->get_path())->write_metadata(metadata);
  } catch (...) {
    // The blacklisting has to end on this path too, or the monitor would go on ignoring the file
    // after a failed write.
    LibraryMonitor::unblacklist_file(file);
    throw;
  }
  LibraryMonitor::unblacklist_file(file);
  // Queried after the write, since the caller records these attributes as the file's current
  // state.
  return file->query_info("standard::*,time::*");
}

// One photo's write. execute leaves its outcome in master_state, editable_info and error, which
// on_update_completed reads afterwards. The keywords are passed in ready made, so the job does not
// walk the tags itself.
class CommitJob : public BackgroundJob {
 public:
  CommitJob(std::shared_ptr<void> owner, PhotoRef photo, std::set<std::string> keywords, Callback completion,
            Callback cancellation)
      : BackgroundJob(std::move(owner), std::move(completion), Gio::Cancellable::create(), std::move(cancellation)),
        photo(std::move(photo)),
        keywords(std::move(keywords)) {}

  // Handles the master first and then the editable, if there is one. When the editable fails after
  // the master was written, both error and master_state are set, and the completion handler still
  // records the master's new state.
  void execute() override {
    try {
      bool has_editable = photo->has_editable();
      if (photo_file_format_can_write_metadata(photo->get_master_file_format())) {
        std::shared_ptr<PhotoMetadata> metadata = photo->get_master_metadata();
        // With an editable present the master's orientation is left alone and only the editable
        // receives the photo's. When nothing differs, master_state stays null and the job still
        // counts as a success.
        if (metadata && MetadataWriter::update_metadata(*photo, keywords, *metadata, has_editable))
          master_state = photo->persist_master_metadata(
              *metadata, [format = photo->get_master_file_format()](const FileRef& file, PhotoMetadata& written) {
                write_in_place_of(file, format, written, "MetadataWriter.commit_master");
              });
      }
      FileRef editable = has_editable ? photo->get_editable_file() : FileRef();
      auto row = photo->get_editable_photo_row();
      if (editable && row && photo_file_format_can_write_metadata(row->file_format)) {
        auto metadata = PhotoMetadata::create();
        // Starts from what the editable itself contains, so entries that update_metadata does not
        // set are carried over.
        metadata->read_from_file(editable);
        if (MetadataWriter::update_metadata(*photo, keywords, *metadata, false))
          editable_info = write_in_place_of(editable, row->file_format, *metadata, "MetadataWriter.commit_editable");
      }
    } catch (const Glib::Error& e) {
      error = e.what();
    }
  }

  PhotoRef photo;
  std::set<std::string> keywords;
  std::shared_ptr<PhotoReimportMasterState> master_state;
  InfoRef editable_info;
  std::optional<std::string> error;
};

// Whether the tags are other than what the file's keywords name, as an import reads them back.
bool keywords_differ(const std::set<std::string>& tags, const PhotoMetadata& metadata) {
  return !metadata.holds_keywords(std::vector<std::string>(tags.begin(), tags.end()));
}

// The names of the photo's tags as keywords. A tag's parents hold its media too: they are named only
// where no more specific tag of the photo implies them, so the file's hierarchy gets each path once.
std::set<std::string> keywords_of(const LibraryPhoto& photo) {
  // With no tag collection or no tags the set stays empty, which update_metadata takes as an order
  // to remove the keywords the file has.
  std::set<std::string> keywords;
  const auto& tags = Tag::global();
  if (!tags) return keywords;
  auto list = tags->fetch_for_source(photo);
  if (!list) return keywords;
  for (const auto& tag : *list) {
    // A photo tagged Rome below Travel is held by both tags. Travel has a child containing the
    // photo and is left out, so only Rome's name is inserted.
    const auto children = tag->get_hierarchical_children();
    if (std::none_of(children.begin(), children.end(),
                     [&](const auto& child) { return child->contains(photo); }))
      keywords.insert(tag->get_name());
  }
  return keywords;
}

}  // namespace

// Brings the metadata in line with the photo, field by field, and answers whether anything
// differed. Callers write the file only on true, so a file that already agrees is not touched. It
// changes the object in memory only.
bool MetadataWriter::update_metadata(const LibraryPhoto& photo, const std::set<std::string>& keywords,
                                     PhotoMetadata& metadata, bool skip_orientation) {
  bool changed = false;
  if (photo.get_title() != metadata.get_title()) {
    metadata.set_title(photo.get_title(), PhotoMetadataSetOption::ALL_DOMAINS);
    changed = true;
  }
  if (photo.get_comment() != metadata.get_comment()) {
    metadata.set_comment(photo.get_comment());
    changed = true;
  }
  if (photo.get_rating() != metadata.get_rating()) {
    metadata.set_rating(photo.get_rating());
    changed = true;
  }
  int64_t exposure = photo.get_exposure_time();
  std::optional<MetadataDateTime> stored = metadata.get_exposure_date_time();
  // No stored date counts as 0, the value that stands for no exposure time in the photo. Photo 0
  // against no date is therefore no change, while photo 0 against a stored 1000 differs and
  // removes the date.
  if (exposure != (stored ? stored->get_timestamp() : 0)) {
    metadata.set_exposure_date_time(exposure ? std::optional(MetadataDateTime(exposure)) : std::nullopt,
                                    PhotoMetadataSetOption::ALL_DOMAINS);
    changed = true;
  }
  if (keywords_differ(keywords, metadata)) {
    // An empty set is passed as no value, which stands for removal rather than a list without
    // entries.
    metadata.set_keywords(keywords.empty()
                              ? std::nullopt
                              : std::optional(std::vector<std::string>(keywords.begin(), keywords.end())),
                          PhotoMetadataSetOption::ALL_DOMAINS);
    changed = true;
  }
  if (!skip_orientation && photo.get_orientation() != metadata.get_orientation()) {
    metadata.set_orientation(photo.get_orientation());
    changed = true;
  }
  // Stamped only after a real difference; stamping regardless would make each photo look changed
  // and rewrite its file.
  if (changed) metadata.set_software(_("Photos"), "0.2");
  return changed;
}

// Does nothing when a writer already exists. The instance is stored before connecting and
// rescanning because the queue's callback finds the writer through it. The rescan may queue photos
// at once, but the constructor's pause holds them.
void MetadataWriter::init(std::shared_ptr<Clock> clock) {
  if (instance()) return;
  std::shared_ptr<MetadataWriter> writer(new MetadataWriter(std::move(clock)));
  instance() = writer;
  writer->connect();
  writer->force_rescan();
}

void MetadataWriter::terminate() {
  if (!instance()) return;
  // Closing first cancels the queue and waits for the workers while the instance can still be
  // found.
  instance()->close();
  instance().reset();
}

std::shared_ptr<MetadataWriter> MetadataWriter::get_instance() { return instance(); }

MetadataWriter::MetadataWriter(std::shared_ptr<Clock> clock) : workers_(std::make_shared<Workers>(1, false)) {
  dirty_ = std::make_unique<HashTimedQueue<PhotoRef>>(
      COMMIT_DELAY_MSEC,
      [](const PhotoRef& photo) {
        // Looks the writer up instead of capturing it, so a photo that comes out when no instance
        // is set is ignored.
        if (auto self = instance()) self->on_dequeued(photo);
      },
      PhotoHash(), nullptr, G_PRIORITY_DEFAULT, std::move(clock));
  dirty_->set_dequeue_spacing_msec(COMMIT_SPACING_MSEC);
  // Nothing is written before the first discovery of the library folder has completed.
  pause();
  enabled_ = ConfigFacade::get_instance()->get_commit_metadata_to_masters();
}

// Signals are cut before the workers shut down, so no handler can queue new work on a writer being
// destroyed.
MetadataWriter::~MetadataWriter() {
  connections_.clear();
  monitor_connections_.clear();
  workers_->shutdown();
}

void MetadataWriter::connect() {
  auto config = ConfigFacade::get_instance();
  connections_.add(config->signal_commit_metadata_to_masters_changed().connect([this] { on_config_changed(); }));

  const auto& photos = LibraryPhoto::global();
  if (photos) {
    connections_.add(photos->signal_items_altered().connect([this](const AlterationMap& items) {
      std::vector<PhotoRef> dirty;
      for (const auto& [object, alteration] : items) {
        auto photo = std::dynamic_pointer_cast<LibraryPhoto>(object);
        // While on_update_completed stores the result of a write, the photo reports an alteration
        // of its own. Taking it for a user's change would queue the photo again after each write.
        if (!photo || photo.get() == ignore_photo_alteration_) continue;
        bool interesting = alteration->has_detail("image", "orientation");
        for (const std::string& detail : interesting_photo_details)
          interesting = interesting || alteration->has_detail("metadata", detail);
        if (interesting) dirty.push_back(photo);
      }
      photos_are_dirty(dirty, false);
    }));
    connections_.add(photos->signal_contents_altered().connect([this](const DataObjectList* added,
                                                                      const DataObjectList* removed) {
      // Photos that join are queued only if they already carry the dirty mark, which schedule
      // checks.
      if (added && enabled_) {
        std::vector<PhotoRef> list;
        for (const auto& object : *added)
          if (auto photo = std::dynamic_pointer_cast<LibraryPhoto>(object)) list.push_back(photo);
        schedule(list);
      }
      if (removed) {
        bool cancelled = false;
        // cancel_photo stands first in the condition so that it runs for each photo; with the
        // operands swapped, the first success would skip the rest.
        for (const auto& object : *removed)
          if (auto photo = std::dynamic_pointer_cast<LibraryPhoto>(object)) cancelled = cancel_photo(photo) || cancelled;
        if (cancelled) emit_progress();
      }
    }));
    // Photos in this set are passed over by schedule and by the handler for added tags, so tags
    // attached during an import do not cause a write.
    connections_.add(photos->signal_media_import_starting().connect([this](const MediaSourceList& sources) {
      for (const auto& source : sources) importing_photos_.insert(dynamic_cast<const LibraryPhoto*>(source.get()));
    }));
    connections_.add(photos->signal_media_import_completed().connect([this](const MediaSourceList& sources) {
      for (const auto& source : sources) importing_photos_.erase(dynamic_cast<const LibraryPhoto*>(source.get()));
    }));
    connections_.add(photos->signal_items_destroyed().connect([this](const DataSourceList& sources) {
      for (const auto& source : sources)
        if (auto photo = std::dynamic_pointer_cast<LibraryPhoto>(source)) {
          // The import set holds bare pointers, so a destroyed photo must leave it before its
          // address can be used by another one.
          cancel_photo(photo);
          importing_photos_.erase(photo.get());
        }
    }));
    connections_.add(photos->signal_frozen().connect([this] { pause(); }));
    connections_.add(photos->signal_thawed().connect([this] { unpause(); }));
  }

  if (const auto& tags = Tag::global()) {
    auto photos_of = [](const MediaSourceList& sources, std::vector<PhotoRef>& out) {
      for (const auto& source : sources)
        if (auto photo = std::dynamic_pointer_cast<LibraryPhoto>(source)) out.push_back(photo);
    };
    // A renamed tag changes a keyword in each photo it holds, so they are all marked. Other
    // alterations of a tag are ignored.
    connections_.add(tags->signal_items_altered().connect([this, photos_of](const AlterationMap& items) {
      std::vector<PhotoRef> dirty;
      for (const auto& [object, alteration] : items)
        if (auto tag = std::dynamic_pointer_cast<Tag>(object); tag && alteration->has_detail("metadata", "name"))
          photos_of(tag->get_sources(), dirty);
      photos_are_dirty(dirty, false);
    }));
    connections_.add(tags->signal_container_contents_altered().connect(
        [this](ContainerSource&, const DataSourceList* added, bool relinked, const DataSourceList* removed,
               bool unlinked) {
          std::vector<PhotoRef> dirty;
          // Additions flagged as relinked and removals flagged as unlinked are left out: they do
          // not mark the photos for writing.
          if (added && !relinked)
            for (const auto& source : *added)
              if (auto photo = std::dynamic_pointer_cast<LibraryPhoto>(source); photo && !importing_photos_.count(photo.get()))
                dirty.push_back(photo);
          photos_are_dirty(dirty, false);
          dirty.clear();
          if (removed && !unlinked)
            for (const auto& source : *removed)
              if (auto photo = std::dynamic_pointer_cast<LibraryPhoto>(source)) dirty.push_back(photo);
          photos_are_dirty(dirty, false);
        }));
    connections_.add(tags->signal_backlink_to_container_removed().connect([this](ContainerSource&,
                                                                               const DataSourceList& sources) {
      std::vector<PhotoRef> dirty;
      for (const auto& source : sources)
        if (auto photo = std::dynamic_pointer_cast<LibraryPhoto>(source)) dirty.push_back(photo);
      photos_are_dirty(dirty, false);
    }));
    connections_.add(tags->signal_frozen().connect([this] { pause(); }));
    connections_.add(tags->signal_thawed().connect([this] { unpause(); }));
  }

  auto pool = LibraryMonitorPool::get_instance();
  // Only the newest monitor is listened to. The end of its discovery takes back the pause made in
  // the constructor; at a count of 0 a further unpause has no effect.
  connections_.add(pool->signal_monitor_installed().connect([this](const std::shared_ptr<LibraryMonitor>& monitor) {
    monitor_connections_.clear();
    monitor_connections_.add(monitor->signal_discovery_completed().connect([this] { unpause(); }));
  }));
  connections_.add(pool->signal_monitor_destroyed().connect(
      [this](const std::shared_ptr<LibraryMonitor>&) { monitor_connections_.clear(); }));
  // A monitor installed before init has already been announced and would otherwise be missed,
  // leaving the queue paused.
  if (auto monitor = pool->get_monitor())
    monitor_connections_.add(monitor->signal_discovery_completed().connect([this] { unpause(); }));
  if (Application::exists())
    connections_.add(Application::get_instance()->signal_exiting().connect([this](bool) { close(); }));
}

// Photos waiting in the timed queue plus those handed to the workers and not yet reported back.
size_t MetadataWriter::get_queued_count() const { return size_t(dirty_->get_size()) + pending_.size(); }

// Pauses nest: photos and tags may be frozen at once, and the queue runs again only when each
// pause has been matched. The first one also emits 0 of 0, so listeners can drop their bar; the
// counters themselves are kept.
void MetadataWriter::pause() {
  if (++pause_count_ != 1) return;
  dirty_->pause();
  progress_.emit(0, 0);
}

void MetadataWriter::unpause() {
  if (pause_count_ <= 0) return;
  if (--pause_count_ == 0) dirty_->unpause();
}

// Offers the whole library to schedule, which keeps just the photos with the dirty mark. This is
// how changes made while writing was disabled are picked up.
void MetadataWriter::force_rescan() {
  const auto& photos = LibraryPhoto::global();
  if (!photos) return;
  std::vector<PhotoRef> all;
  for (const auto& object : photos->get_all())
    if (auto photo = std::dynamic_pointer_cast<LibraryPhoto>(object)) all.push_back(photo);
  schedule(all);
}

void MetadataWriter::schedule(const std::vector<PhotoRef>& photos) {
  std::vector<PhotoRef> dirty;
  for (const PhotoRef& photo : photos)
    if (!importing_photos_.count(photo.get()) && photo->is_master_metadata_dirty()) dirty.push_back(photo);
  photos_are_dirty(dirty, true);
}

// Sets the dirty mark, then queues. Earlier writes of the same photos are cancelled first, as they
// may carry older values. With already_marked the transaction is skipped.
void MetadataWriter::photos_are_dirty(const std::vector<PhotoRef>& photos, bool already_marked) {
  if (photos.empty()) return;
  for (const PhotoRef& photo : photos) cancel_photo(photo);
  if (!already_marked) {
    TransactionController& controller = LibraryPhoto::global()->get_transaction_controller();
    try {
      controller.begin();
      try {
        for (const PhotoRef& photo : photos) photo->set_master_metadata_dirty(true);
      } catch (...) {
        // Commits even on failure to match begin. The error is then logged below and the photos
        // are still queued.
        controller.commit();
        throw;
      }
      controller.commit();
    } catch (const Glib::Error& error) {
      HLOG_CRITICAL("Unable to mark metadata of photos for writing: %s", error.what().c_str());
    }
  }
  // Tested after the marking on purpose: a change made while writing is off or closed keeps its
  // mark for a later rescan.
  if (closed_ || !enabled_) return;
  for (const PhotoRef& photo : photos) dirty_->enqueue(photo);
  outstanding_total_ += unsigned(photos.size());
  emit_progress();
}

// Answers whether there was anything to cancel and leaves the progress signal to the caller. A job
// already handed over is only asked to stop, and on_update_cancelled lowers the total for it; a
// photo still in the queue is counted here.
bool MetadataWriter::cancel_photo(const PhotoRef& photo) {
  bool cancelled = false;
  if (auto it = pending_.find(photo.get()); it != pending_.end()) {
    it->second->cancel();
    cancelled = true;
  }
  if (dirty_->contains(photo)) {
    while (dirty_->remove_first(photo)) {
    }
    count_cancelled(1, false);
    cancelled = true;
  }
  return cancelled;
}

// Takes n photos off the total. With total 10, completed 3 and n 1 the total becomes 9; with total
// 4 it would become 3, all done, so both go to 0. The first test keeps the unsigned subtraction
// from wrapping when n exceeds the total.
void MetadataWriter::count_cancelled(unsigned n, bool emit) {
  if (outstanding_total_ < n || outstanding_completed_ >= outstanding_total_ - n)
    outstanding_total_ = outstanding_completed_ = 0;
  else
    outstanding_total_ -= n;
  if (emit) emit_progress();
}

void MetadataWriter::cancel_all(bool wait) {
  dirty_->clear();
  for (auto& [photo, job] : pending_) job->cancel();
  if (wait) workers_->wait_for_empty_queue();
  // Far more than the total, so both counters are reset: 40 is less than 2147483647. Cancelled
  // jobs that report later find a total of 0 and leave it there.
  count_cancelled(2147483647u, true);
}

// Reached from both the exiting signal and terminate, so a second call returns at once. Afterwards
// changes are still marked but no longer queued.
void MetadataWriter::close() {
  if (closed_) return;
  cancel_all(true);
  closed_ = true;
}

void MetadataWriter::on_config_changed() {
  bool value = ConfigFacade::get_instance()->get_commit_metadata_to_masters();
  // Turning writing on queues the marked photos; turning it off cancels without waiting for a job
  // in progress, unlike close.
  if (value == enabled_) return;
  enabled_ = value;
  if (value)
    force_rescan();
  else
    cancel_all(false);
}

// The step from queue to worker. Keywords are gathered here, so the job writes the tags as they
// stood at this moment; a later change cancels it and queues the photo anew.
void MetadataWriter::on_dequeued(const PhotoRef& photo) {
  if (!enabled_) {
    count_cancelled(1, true);
    return;
  }
  std::set<std::string> keywords = keywords_of(*photo);
  // The job may finish after the writer is gone, so its callbacks hold a weak pointer and then do
  // nothing.
  std::weak_ptr<MetadataWriter> weak = shared_from_this();
  auto job = std::make_shared<CommitJob>(
      nullptr, photo, std::move(keywords),
      [weak](BackgroundJob& job) {
        if (auto self = weak.lock()) self->on_update_completed(job);
      },
      [weak](BackgroundJob& job) {
        if (auto self = weak.lock()) self->on_update_cancelled(job);
      });
  // Registered before it is queued, so cancel_photo and both callbacks can find the entry from the
  // start.
  pending_[photo.get()] = job;
  workers_->enqueue(job);
}

// Runs for failed jobs as well as successful ones. It records what was written, lifts the mark
// only without an error, and advances the progress either way.
void MetadataWriter::on_update_completed(BackgroundJob& base) {
  auto& job = static_cast<CommitJob&>(base);
  PhotoRef photo = job.photo;
  if (job.error)
    HLOG_WARNING("Unable to update metadata for %s: %s", photo->to_string().c_str(), job.error->c_str());
  else
    HLOG_INFO("Completed writing metadata for %s", photo->to_string().c_str());
  pending_.erase(photo.get());

  TransactionController& controller = LibraryPhoto::global()->get_transaction_controller();
  try {
    controller.begin();
    try {
      // The recorded size and time follow the rewritten files, so the monitor does not take the
      // writer's own change for an outside one.
      ignore_photo_alteration_ = photo.get();
      if (job.master_state) photo->finish_update_master_metadata(job.master_state);
      if (job.editable_info) photo->update_editable_modification_time(job.editable_info);
      ignore_photo_alteration_ = nullptr;
      // A failed write keeps the mark, so the next start tries again; until the photo changes again
      // it is not queued now.
      if (!job.error) photo->set_master_metadata_dirty(false);
    } catch (...) {
      // Reset on this path too; left set, it would make later changes to this photo go unnoticed.
      ignore_photo_alteration_ = nullptr;
      controller.commit();
      throw;
    }
    controller.commit();
  } catch (const Glib::Error& error) {
    HLOG_CRITICAL("Unable to record written metadata for %s: %s", photo->to_string().c_str(), error.what().c_str());
  }
  // With a total of 3 the third completion sets both counters to 0, so the progress sent next is 0
  // of 0 and the following batch starts afresh.
  if (++outstanding_completed_ >= outstanding_total_) outstanding_completed_ = outstanding_total_ = 0;
  emit_progress();
}

// The dirty mark is not touched, so the photo stays due for writing. The total shrinks instead of
// the completed count growing.
void MetadataWriter::on_update_cancelled(BackgroundJob& base) {
  pending_.erase(static_cast<CommitJob&>(base).photo.get());
  count_cancelled(1, true);
}
