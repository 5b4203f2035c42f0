/*
 * Gathers file changes into one record per media source and stores them in batches. The update
 * methods only alter a record, creating it when needed, so several events for one file merge
 * before anything reaches the source. The flush timer picks the records that are ready and
 * process_updates hands them to Monitorable in bulk, emptying each record's fields as they are
 * stored. A record emptied in one tick is erased by a later one, and a source's destruction drops
 * its record at once.
 */
#include "photos/monitors/media-monitor.h"

#include <glib.h>

#include "common/log.h"
#include "photos/db/database-error.h"
#include "photos/media/media-interfaces.h"
#include "photos/media/media-source.h"
#include "photos/media/transaction-controller.h"

// ---- records ----

void MonitorableUpdates::set_master_file(const FileRef& file) {
  // A file given here implies that it exists, hence the online mark. The flush passes null to
  // clear the field, and that must leave the marks alone.
  master_file_ = file;
  if (file) mark_online();
}

void MonitorableUpdates::set_master_file_info_altered(bool altered) {
  master_file_info_altered_ = altered;
  if (altered) mark_online();
}

void MonitorableUpdates::set_master_file_info(const InfoRef& info) {
  master_file_info_ = info;
  // The altered flag announces that new attributes are due, so it goes when they are cleared.
  // Until then it keeps the record from counting as fully updated.
  if (!info) master_file_info_altered_ = false;
}

// Lifts the hold that keeps the flush away from a file being written, and supplies the attributes
// the next flush stores as timestamps.
void MonitorableUpdates::set_master_alterations_complete(const InfoRef& info) {
  set_master_in_alteration(false);
  set_master_file_info(info);
  mark_online();
}

// Attributes and alteration state of a file that is gone are dropped; a leftover alteration flag
// would make the flush skip this record and never store the offline mark. The master file stays,
// so a path change recorded earlier is still applied.
void MonitorableUpdates::mark_offline() {
  online_ = false;
  offline_ = true;
  master_file_info_altered_ = false;
  master_file_info_.reset();
  master_in_alteration_ = false;
}

// At most one of the two marks is set. Both false means that no change of state is pending, not
// that the state is unknown.
void MonitorableUpdates::mark_online() {
  online_ = true;
  offline_ = false;
}

void MonitorableUpdates::reset_online_offline() {
  online_ = false;
  offline_ = false;
}

bool MonitorableUpdates::is_all_updated() const {
  return !master_file_ && !master_file_info_ && !master_file_info_altered_ && !master_in_alteration_ && !online_ &&
         !offline_;
}

// ---- the monitor ----

MediaMonitor::MediaMonitor(std::shared_ptr<MediaSourceCollection> sources, Glib::RefPtr<Gio::Cancellable> cancellable,
                           std::shared_ptr<Clock> clock)
    : sources_(std::move(sources)),
      cancellable_(cancellable ? std::move(cancellable) : Gio::Cancellable::create()),
      clock_(clock ? std::move(clock) : Clock::main_loop()) {
  // A source can be destroyed while in the collection or while unlinked from it, so both signals
  // are followed. Its record holds a shared pointer and would otherwise keep the source alive and
  // be flushed for it.
  auto destroyed = [this](const std::shared_ptr<DataSource>& source) {
    if (auto media = std::dynamic_pointer_cast<MediaSource>(source)) on_media_source_destroyed(media);
  };
  connections_.add(sources_->signal_item_destroyed().connect(destroyed));
  connections_.add(sources_->signal_unlinked_destroyed().connect(destroyed));
}

MediaMonitor::~MediaMonitor() {
  if (timer_id_) clock_->remove(timer_id_);
}

// The callback holds the monitor weakly, so the timer does not prolong its life; once the monitor
// is gone the callback answers false.
void MediaMonitor::start_timer() {
  std::weak_ptr<MediaMonitor> weak = weak_from_this();
  timer_id_ = clock_->add_timeout(FLUSH_PRIORITY, FLUSH_PENDING_UPDATES_MSEC, [weak]() {
    auto self = weak.lock();
    return self && self->flush_pending_updates();
  });
}

std::string MediaMonitor::to_string() const { return "MediaMonitor for " + sources_->to_string(); }

MediaMonitor::UpdatesRef MediaMonitor::create_updates(const SourceRef& monitorable) {
  return std::make_shared<MonitorableUpdates>(monitorable);
}

void MediaMonitor::on_media_source_destroyed(const SourceRef& source) { remove_updates(source); }

std::vector<MediaMonitor::SourceRef> MediaMonitor::get_monitorables() const {
  std::vector<SourceRef> all;
  for (const auto& [key, updates] : pending_updates_) all.push_back(updates->monitorable);
  return all;
}

MediaMonitor::UpdatesRef MediaMonitor::fetch_updates(const SourceRef& monitorable) {
  // The key is a bare pointer, but the record stored under it owns the source, so the address
  // cannot pass to another source while the entry exists.
  UpdatesRef& slot = pending_updates_[monitorable.get()];
  if (!slot) slot = create_updates(monitorable);
  return slot;
}

MediaMonitor::UpdatesRef MediaMonitor::get_existing_updates(const SourceRef& monitorable) const {
  auto it = pending_updates_.find(monitorable.get());
  return it == pending_updates_.end() ? UpdatesRef() : it->second;
}

void MediaMonitor::remove_updates(const SourceRef& monitorable) { pending_updates_.erase(monitorable.get()); }

// While a record exists its mark alone decides and the source is not asked. A record with neither
// mark gives false here and in is_offline.
bool MediaMonitor::is_online(const SourceRef& monitorable) const {
  if (UpdatesRef updates = get_existing_updates(monitorable)) return updates->is_set_online();
  auto* m = dynamic_cast<Monitorable*>(monitorable.get());
  return m && !m->is_offline();
}

bool MediaMonitor::is_offline(const SourceRef& monitorable) const {
  if (UpdatesRef updates = get_existing_updates(monitorable)) return updates->is_set_offline();
  auto* m = dynamic_cast<Monitorable*>(monitorable.get());
  return m && m->is_offline();
}

MediaMonitor::FileRef MediaMonitor::get_master_file(const SourceRef& monitorable) const {
  UpdatesRef updates = get_existing_updates(monitorable);
  if (updates && updates->get_master_file()) return updates->get_master_file();
  return monitorable->get_master_file();
}

void MediaMonitor::update_master_file(const SourceRef& m, const FileRef& file) { fetch_updates(m)->set_master_file(file); }
void MediaMonitor::update_master_file_info_altered(const SourceRef& m) { fetch_updates(m)->set_master_file_info_altered(true); }
void MediaMonitor::update_master_file_in_alteration(const SourceRef& m, bool in_alteration) {
  fetch_updates(m)->set_master_in_alteration(in_alteration);
}
void MediaMonitor::update_master_file_alterations_completed(const SourceRef& m, const InfoRef& info) {
  if (!info) {
    HLOG_CRITICAL("media_monitor_update_master_file_alterations_completed: assertion 'info != NULL' failed");
    return;
  }
  fetch_updates(m)->set_master_alterations_complete(info);
}
void MediaMonitor::update_online(const SourceRef& m) { fetch_updates(m)->mark_online(); }
void MediaMonitor::update_offline(const SourceRef& m) { fetch_updates(m)->mark_offline(); }

bool MediaMonitor::flush_pending_updates() {
  if (cancellable_->is_cancelled()) {
    // Answering false ends the timer, so the id is cleared to keep the destructor from removing it
    // again.
    timer_id_ = 0;
    return false;
  }
  if (pending_updates_.empty()) return true;

  // The records are copied out first: announcements during the transaction can destroy sources,
  // which erases entries from the map being walked here.
  std::vector<UpdatesRef> work;
  std::vector<const MediaSource*> completed;
  for (const auto& [key, updates] : pending_updates_) {
    // A file still being written keeps its whole record back, including changes already complete.
    if (updates->is_in_alteration()) continue;
    if (updates->is_all_updated())
      completed.push_back(key);
    else
      work.push_back(updates);
  }
  if (!work.empty()) {
    // Hold the monitor and the collection through the transaction: its announcements may reach code
    // that closes the library monitor.
    auto self = shared_from_this();
    TransactionController& controller = sources_->get_transaction_controller();
    int op_count = 0;
    try {
      controller.begin();
      try {
        process_updates(work, controller, op_count);
      } catch (...) {
        // Commits on failure too, so begin has its counterpart and the steps already stored, whose
        // records are cleared, are kept.
        controller.commit();
        throw;
      }
      controller.commit();
    } catch (const Glib::Error& error) {
      // What was not applied stays in its record, and the next tick tries again.
      HLOG_WARNING("Unable to process monitoring updates: %s", error.what().c_str());
    } catch (const std::exception& error) {
      HLOG_WARNING("Unable to process monitoring updates: %s", error.what());
    }
  }
  for (const MediaSource* key : completed) pending_updates_.erase(key);
  return true;
}

void MediaMonitor::process_updates(const std::vector<UpdatesRef>& updates, TransactionController& controller,
                                   int& op_count) {
  std::map<std::shared_ptr<Monitorable>, FileRef> master_files;
  std::map<std::shared_ptr<Monitorable>, InfoRef> timestamps;
  std::vector<std::shared_ptr<Monitorable>> online, offline;
  std::vector<UpdatesRef> taken_file, taken_info, taken_mark;
  for (const UpdatesRef& record : updates) {
    // The limit is tested between records, never inside one. A record adds up to three operations,
    // so a tick that stands at 99 can end at 102.
    if (op_count >= MAX_OPERATIONS_PER_CYCLE) break;
    auto monitorable = std::dynamic_pointer_cast<Monitorable>(record->monitorable);
    if (!monitorable) continue;
    if (FileRef file = record->get_master_file()) {
      master_files[monitorable] = file;
      taken_file.push_back(record);
      ++op_count;
    }
    if (InfoRef info = record->get_master_file_info()) {
      timestamps[monitorable] = info;
      taken_info.push_back(record);
      ++op_count;
    }
    if (record->is_set_offline()) {
      offline.push_back(monitorable);
      taken_mark.push_back(record);
      ++op_count;
    } else if (record->is_set_online()) {
      online.push_back(monitorable);
      taken_mark.push_back(record);
      ++op_count;
    }
  }
  // Each step's records are cleared once it is stored, so a failure leaves only what it did not store.
  if (!master_files.empty()) {
    Monitorable::set_many_master_file(master_files, controller);
    for (const UpdatesRef& record : taken_file) record->set_master_file({});
  }
  if (!timestamps.empty()) {
    Monitorable::set_many_master_timestamp(timestamps, controller);
    for (const UpdatesRef& record : taken_info) record->set_master_file_info({});
  }
  if (!online.empty() || !offline.empty()) {
    // A list with nothing in it is passed as null.
    Monitorable::mark_many_online_offline(online.empty() ? nullptr : &online, offline.empty() ? nullptr : &offline,
                                          controller);
    for (const UpdatesRef& record : taken_mark) record->reset_online_offline();
  }
}
