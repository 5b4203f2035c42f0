#include "mail/engine/imap-engine/minimal-folder.h"

#include <algorithm>
#include <utility>

#include "common/awaiters.h"
#include "common/log.h"
#include "common/printf.h"
#include "mail/engine/api/engine-error.h"
#include "mail/engine/imap-db/account.h"
#include "mail/engine/imap-db/folder.h"
#include "mail/engine/imap-engine/generic-account.h"
#include "mail/engine/imap-engine/imap-engine.h"
#include "mail/engine/imap-engine/replay-ops/replay-append.h"
#include "mail/engine/imap-engine/replay-ops/replay-disconnect.h"
#include "mail/engine/imap-engine/replay-ops/replay-flags.h"
#include "mail/engine/imap-engine/replay-ops/replay-removal.h"
#include "mail/engine/imap-engine/replay-ops/user-close.h"
#include "mail/engine/imap/api/imap-account.h"
#include "mail/engine/imap/api/imap-error.h"
#include "mail/engine/imap/api/imap-folder-properties.h"
#include "mail/engine/imap/api/imap-folder.h"
#include "mail/engine/imap/message/imap-db-email-identifier.h"
#include "mail/engine/imap/message/sequence-number.h"
#include "mail/engine/imap/transport/client-connection.h"
#include "mail/engine/nonblocking/semaphore.h"

namespace Mirel::ImapEngine {

namespace {
const char* yes_no(bool value) { return value ? "true" : "false"; }

std::optional<Glib::Error> as_glib_error(const std::exception_ptr& err) {
  try {
    std::rethrow_exception(err);
  } catch (const Glib::Error& e) {
    return e;
  } catch (...) {
    return std::nullopt;
  }
}

// A queue nobody holds any more still has both loops waiting on it: closing it lets them end.
Halcyra::Task<void> close_abandoned_queue(std::shared_ptr<ReplayQueue> queue) {
  co_await queue->close_async(false);
}
}  // namespace

MinimalFolder::MinimalFolder(std::shared_ptr<GenericAccount> account, std::shared_ptr<Imap::Account> remote,
                             std::shared_ptr<ImapDB::Account> local,
                             std::shared_ptr<ImapDB::Folder> local_folder,
                             SpecialFolderType special_folder_type)
    : account_(account),
      remote_(std::move(remote)),
      local_(std::move(local)),
      local_folder_(std::move(local_folder)),
      special_folder_type_(special_folder_type),
      opening_monitor_(ReentrantProgressMonitor::create(ProgressType::ACTIVITY)),
      properties_(AggregatedFolderProperties::create(false, false)),
      remote_semaphore_(Nonblocking::ReportingSemaphore<bool>::create(false)),
      closed_semaphore_(Nonblocking::Semaphore::create()) {}

void MinimalFolder::init() {
  properties_->add(local_folder_->get_properties());
  replay_queue_ = ReplayQueue::create(std::weak_ptr<ReplayQueue::Owner>(as_owner()));
  email_flag_watcher_ = EmailFlagWatcher::create(shared_from_this(), FLAG_WATCH_SECONDS);
  email_prefetcher_ = EmailPrefetcher::create(self(), PREFETCH_START_DELAY_SEC);
  std::weak_ptr<MinimalFolder> weak = self();
  watcher_connection_ = email_flag_watcher_->signal_email_flags_changed().connect([weak](const FlagMap& map) {
    if (auto folder = weak.lock()) folder->notify_email_flags_changed(map);
  });
  local_connections_ +=
      local_folder_->signal_email_complete().connect([weak](const ImapDB::Folder::IdList& ids) {
        if (auto folder = weak.lock()) folder->notify_email_locally_complete(IdList(ids.begin(), ids.end()));
      });
}

MinimalFolder::~MinimalFolder() {
  if (open_count_ > 0) HLOG_WARNING("Folder %s destroyed without closing", to_string().c_str());
  cancel_remote_open_timer();
  if (replay_queue_ && replay_queue_->get_state() == ReplayQueue::State::OPEN)
    Halcyra::spawn(close_abandoned_queue(replay_queue_), "close abandoned replay queue");
}

std::string MinimalFolder::to_string() const {
  return Halcyra::format("%s (open_count=%d remote_opened=%s)", Folder::to_string().c_str(), open_count_,
                         yes_no(remote_opened_));
}

std::shared_ptr<Account> MinimalFolder::get_account() const { return account_.lock(); }

std::shared_ptr<FolderPath> MinimalFolder::get_path() const { return local_folder_->get_path(); }

void MinimalFolder::set_special_folder_type(SpecialFolderType new_type) {
  auto old_type = special_folder_type_;
  special_folder_type_ = new_type;
  if (old_type != new_type) notify_special_folder_type_changed(old_type, new_type);
}

FolderOpenState MinimalFolder::get_open_state() const {
  if (open_count_ == 0) return FolderOpenState::CLOSED;
  return remote_folder_ ? FolderOpenState::BOTH : FolderOpenState::LOCAL;
}

int MinimalFolder::get_remote_counts(int* remote_count, int* last_seen_count) const {
  auto props = local_folder_->get_properties();
  int last_seen = props->get_select_examine_messages();
  if (last_seen < 0) last_seen = props->get_status_messages();
  if (remote_count) *remote_count = remote_count_;
  if (last_seen_count) *last_seen_count = last_seen;
  return remote_count_ >= 0 ? remote_count_ : last_seen;
}

// ---- Opening

Halcyra::Task<bool> MinimalFolder::open_async(FolderOpenFlags flags, Glib::RefPtr<Gio::Cancellable>) {
  bool no_delay = is_any_set(flags, FolderOpenFlags::NO_DELAY);
  if (++open_count_ > 1) {
    if (no_delay) start_remote_open_now();
    HLOG_DEBUG("Not opening %s: already open", to_string().c_str());
    co_return false;
  }
  remote_semaphore_->reset();
  closed_semaphore_->reset();
  if (no_delay)
    start_remote_open_now();
  else
    start_remote_open_timer();
  co_return true;
}

void MinimalFolder::start_remote_open_timer() {
  cancel_remote_open_timer();
  std::weak_ptr<MinimalFolder> weak = self();
  open_remote_timer_ = Scheduler::after_sec(
      remote_open_delay_sec_,
      [weak] {
        if (auto folder = weak.lock()) {
          folder->open_remote_timer_.reset();
          folder->start_remote_open_now();
        }
        return false;
      },
      G_PRIORITY_DEFAULT);
}

void MinimalFolder::cancel_remote_open_timer() {
  if (open_remote_timer_) {
    open_remote_timer_->cancel();
    open_remote_timer_.reset();
  }
}

void MinimalFolder::start_remote_open_now() {
  if (remote_opened_) return;
  cancel_remote_open_timer();
  remote_opened_ = true;
  Halcyra::spawn(open_remote_async(self(), {}), "MinimalFolder.open_remote_async");
}

Halcyra::Task<void> MinimalFolder::open_remote_async(std::shared_ptr<MinimalFolder> self,
                                                     Glib::RefPtr<Gio::Cancellable> cancellable) {
  int token;
  try {
    token = co_await self->open_mutex_->claim_async(cancellable);
  } catch (const Glib::Error&) {
    co_return;
  }
  co_await self->open_remote_locked_async(cancellable);
  self->open_mutex_->release(token);
}

Halcyra::Task<void> MinimalFolder::open_remote_locked_async(Glib::RefPtr<Gio::Cancellable> cancellable) {
  if (open_count_ == 0 && !flushing_) {
    // Closed while this open waited: whoever waits for the server side (the replay queue flushing
    // its operations in that very close) learns now that it will not come.
    if (!remote_semaphore_->is_passed()) notify_remote_ready(false, std::nullopt);
    co_return;
  }
  // An open of an earlier round, which this one waited for, brought the server side up already: a
  // second SELECT on the account's one mailbox object would fail and close the folder under its users.
  if (remote_folder_) co_return;
  opening_monitor_->notify_start();
  std::shared_ptr<Imap::Folder> opening;
  std::exception_ptr err;
  // A failure of the local store is not a lost connection: reconnecting cannot mend it.
  bool local_failure = false;
  bool normalized = true;
  bool selected = false;
  try {
    HLOG_DEBUG("Fetching STATUS for remote %s from local", to_string().c_str());
    std::shared_ptr<Imap::StatusData> status;
    local_failure = true;
    status = co_await local_folder_->fetch_status_data(ImapDB::Folder::ListFlags::NONE, cancellable);
    local_failure = false;
    HLOG_DEBUG("Fetching information for remote folder %s", to_string().c_str());
    auto account = account_.lock();
    const uint64_t asked_at = account ? account->get_flag_changes(get_path()) : 0;
    auto path = get_path();
    auto fetched = co_await remote_->fetch_folder_async(path, status, cancellable);
    opening = fetched.folder;
    HLOG_DEBUG("Opening remote folder %s", to_string().c_str());
    co_await opening->open_async(cancellable);
    selected = true;
    // What an earlier run (or a close that found the server away) could not send goes first: the
    // queue sends nothing newer before the server side is announced ready below.
    // An opening the folder's users gave up on meanwhile replays before it closes, below.
    if (account && (open_count_ > 0 || flushing_)) {
      auto me = self();
      co_await account->replay_folder_journal_async(me, opening, cancellable);
    }
    normalized = co_await normalize_folders(opening, cancellable);
    if (normalized && (was_connected_ || !flags_read_)) {
      // Flags changed elsewhere while the connection was down, or since the last run (a night away),
      // come now in one go, not with the flag watch's walk through the folder, which stored them one
      // batch at a time and moved the unread count a step per batch for seconds. Those of the night
      // are in the count the server gave at the start already: they leave it as it is.
      co_await resync_flags_async(opening, cancellable, was_connected_);
      flags_read_ = true;
    }
    if (normalized) {
      // SELECT brings no unseen count: the one held is a STATUS's, trusted only when this open asked
      // for it and the server has had every mark since.
      const bool keep_unseen =
          !fetched.created || (account && account->is_server_unseen_stale(self(), asked_at));
      local_failure = true;
      co_await local_->update_folder_select_examine_async(opening, keep_unseen, cancellable);
      local_failure = false;
    }
  } catch (...) {
    err = std::current_exception();
  }

  // Users that went while the server was slow to answer: the close that gave up waiting left their work
  // in the journal, and the account would replay it only at its next folder refresh.
  const bool departed = selected && open_count_ == 0 && !flushing_;

  if (!err && !normalized) {
    HLOG_DEBUG("Unable to prepare remote folder %s: normalize_folders() failed", to_string().c_str());
    notify_open_failed(FolderOpenFailed::REMOTE_FAILED, std::nullopt);
    if (departed) co_await replay_for_departed_async(opening);
    co_await opening->close_async();
    opening_monitor_->notify_finish();
    open_count_ = 0;
    if (!remote_semaphore_->is_passed()) notify_remote_ready(false, std::nullopt);
    Halcyra::spawn(close_internal_spawned(self(), FolderCloseReason::LOCAL_CLOSE,
                                          FolderCloseReason::REMOTE_CLOSE, false, cancellable),
                   "MinimalFolder.close_internal_async");
    co_return;
  }

  if (err) {
    auto glib_err = as_glib_error(err);
    bool hard;
    auto reason = FolderOpenFailed::REMOTE_FAILED;
    if (glib_err && Halcyra::is_cancelled(*glib_err)) {
      hard = false;
      reason = FolderOpenFailed::CANCELLED;
    } else if (local_failure) {
      hard = false;
      reason = FolderOpenFailed::LOCAL_FAILED;
    } else if (glib_err) {
      hard = is_hard_failure(*glib_err);
    } else {
      hard = false;  // our own bug: retrying would repeat it for ever
    }
    auto message = error_message(err);
    auto remote_reason = FolderCloseReason::REMOTE_ERROR;
    if (hard) {
      HLOG_DEBUG("Hard failure opening or preparing remote folder %s, retrying: %s", to_string().c_str(),
                 message.c_str());
    } else {
      HLOG_DEBUG("Soft failure opening or preparing remote folder %s, closing: %s", to_string().c_str(),
                 message.c_str());
      notify_open_failed(reason, glib_err);
      open_count_ = 0;
      remote_reason = FolderCloseReason::REMOTE_CLOSE;
      // Waiters learn now that the server side will not come (what went wrong, when it was the local
      // store): the close that follows waits for the close under way, which may be a flushing close
      // waiting on them.
      if (!remote_semaphore_->is_passed())
        notify_remote_ready(false, reason == FolderOpenFailed::LOCAL_FAILED ? glib_err : std::nullopt);
    }
    // Stopped by the users' departure alone (not by the server), the session is sound.
    if (departed && glib_err && is_engine_error(*glib_err, EngineError::NOT_OPEN))
      co_await replay_for_departed_async(opening);
    if (opening) co_await opening->close_async();
    opening_monitor_->notify_finish();
    Halcyra::spawn(close_internal_spawned(self(), FolderCloseReason::LOCAL_CLOSE, remote_reason, false, {}),
                   "MinimalFolder.close_internal_async");
    co_return;
  }

  if (open_count_ == 0 && !flushing_) {
    // The flush it was opened for ended meanwhile.
    co_await replay_for_departed_async(opening);
    co_await opening->close_async();
    opening_monitor_->notify_finish();
    if (!remote_semaphore_->is_passed()) notify_remote_ready(false, std::nullopt);
    co_return;
  }
  std::weak_ptr<MinimalFolder> weak = self();
  remote_connections_ += opening->signal_appended().connect([weak](int total) {
    if (auto folder = weak.lock()) folder->on_remote_appended(total);
  });
  remote_connections_ += opening->signal_removed().connect(
      [weak](const std::shared_ptr<Imap::SequenceNumber>& position, int total) {
        if (auto folder = weak.lock()) folder->on_remote_removed(position, total);
      });
  remote_connections_ += opening->signal_flags_pushed().connect(
      [weak](const std::shared_ptr<Imap::SequenceNumber>& position, const std::shared_ptr<Imap::UID>& uid,
             const std::shared_ptr<Imap::MessageFlags>& flags) {
        if (auto folder = weak.lock()) folder->on_remote_flags_pushed(position, uid, flags);
      });
  remote_connections_ +=
      opening->signal_disconnected().connect([weak](Imap::ClientSession::DisconnectReason reason) {
        if (auto folder = weak.lock()) folder->on_remote_disconnected(reason);
      });
  remote_count_ = opening->get_properties()->get_email_total();
  last_modseq_ = opening->get_highest_modseq();
  was_connected_ = true;
  set_remote_folder(opening);
  opening_monitor_->notify_finish();
  reestablish_delay_msec_ = MIN_REESTABLISH_DELAY_MSEC;
  notify_remote_ready(true, std::nullopt);
  // Opened for a closing folder's flush only: its users have gone.
  if (open_count_ == 0) co_return;
  properties_->add(remote_folder_->get_properties());
  notify_opened(FolderOpenState::BOTH, remote_count_);
}

Halcyra::Task<void> MinimalFolder::replay_for_departed_async(std::shared_ptr<Imap::Folder> opening) {
  auto account = account_.lock();
  if (!account) co_return;
  try {
    auto me = self();
    co_await account->replay_folder_journal_async(me, opening, {});
  } catch (...) {
    // Kept in the journal for the account's next replay.
    HLOG_DEBUG("%s: Unable to replay the journal before closing: %s", to_string().c_str(),
               error_message(std::current_exception()).c_str());
  }
}

void MinimalFolder::set_remote_folder(std::shared_ptr<Imap::Folder> folder) {
  remote_folder_ = std::move(folder);
}

void MinimalFolder::notify_remote_ready(bool ready, std::optional<Glib::Error> err) {
  try {
    remote_semaphore_->notify_result(ready, std::move(err));
  } catch (const Glib::Error& e) {
    HLOG_WARNING("%s: Unable to fire semaphore notifying remote folder ready/not ready: %s",
                 to_string().c_str(), e.what().c_str());
  }
}

Halcyra::Task<void> MinimalFolder::wait_for_open_async(Glib::RefPtr<Gio::Cancellable> cancellable) {
  if (open_count_ == 0 && !flushing_)
    raise_engine_error(EngineError::NOT_OPEN, "wait_for_open_async() can only be called after open_async()");
  // The last close reset the semaphore; a server side that is up serves its flush.
  if (open_count_ == 0 && remote_folder_) co_return;
  if (!remote_opened_) {
    HLOG_DEBUG("wait_for_open_async %s: opening remote on demand...", to_string().c_str());
    start_remote_open_now();
  }
  auto semaphore = remote_semaphore_;
  bool ready = co_await semaphore->wait_for_result_async(std::move(cancellable));
  if (!ready)
    raise_engine_error(EngineError::NOT_USABLE, Halcyra::format("%s failed to open", to_string().c_str()));
}

Halcyra::Task<void> MinimalFolder::wait_for_close_async(Glib::RefPtr<Gio::Cancellable> cancellable) {
  auto semaphore = closed_semaphore_;
  co_await semaphore->wait_async(std::move(cancellable));
}

Halcyra::Task<void> MinimalFolder::wait_for_close_under_way_async() {
  if (!close_mutex_->is_locked()) co_return;
  auto keep = self();
  int token = co_await close_mutex_->claim_async();
  close_mutex_->release(token);
}

// ---- Closing

Halcyra::Task<bool> MinimalFolder::close_async(Glib::RefPtr<Gio::Cancellable> cancellable) {
  if (open_count_ == 0) co_return false;
  auto op = std::make_shared<UserClose>(as_owner(), cancellable);
  if (!replay_queue_->schedule(op)) co_return false;
  co_await op->wait_for_ready_async(std::move(cancellable));
  co_return op->is_closing;
}

Halcyra::Task<bool> MinimalFolder::user_close_async(Glib::RefPtr<Gio::Cancellable> cancellable) {
  if (open_count_ == 0) co_return false;
  if (--open_count_ >= 1) co_return false;
  if (remote_folder_) properties_->remove(remote_folder_->get_properties());
  remote_semaphore_->reset();
  // Set now: the queue's server half may ask for the server side before the close gets its turn.
  flushing_ = true;
  Halcyra::spawn(close_internal_spawned(self(), FolderCloseReason::LOCAL_CLOSE,
                                        FolderCloseReason::REMOTE_CLOSE, true, std::move(cancellable)),
                 "MinimalFolder.close_internal_async");
  co_return true;
}

Halcyra::Task<void> MinimalFolder::close_internal_spawned(std::shared_ptr<MinimalFolder> self,
                                                          FolderCloseReason local_reason,
                                                          FolderCloseReason remote_reason, bool flush_pending,
                                                          Glib::RefPtr<Gio::Cancellable> cancellable) {
  co_await self->close_internal_async(local_reason, remote_reason, flush_pending, std::move(cancellable));
}

Halcyra::Task<void> MinimalFolder::close_internal_async(FolderCloseReason local_reason,
                                                        FolderCloseReason remote_reason, bool flush_pending,
                                                        Glib::RefPtr<Gio::Cancellable> cancellable) {
  auto keep = self();
  cancel_remote_open_timer();
  int token;
  try {
    token = co_await close_mutex_->claim_async(cancellable);
  } catch (const Glib::Error&) {
    co_return;
  }
  co_await close_internal_locked_async(local_reason, remote_reason, flush_pending, cancellable);
  close_mutex_->release(token);
}

Halcyra::Task<void> MinimalFolder::close_internal_locked_async(FolderCloseReason local_reason,
                                                               FolderCloseReason remote_reason,
                                                               bool flush_pending,
                                                               Glib::RefPtr<Gio::Cancellable>) {
  bool flush = flush_pending && !is_error(remote_reason);
  if (!flush) flushing_ = false;
  std::shared_ptr<Imap::Folder> old_remote;
  bool cleared = false;
  if (!flush) {
    old_remote = clear_remote_folder();
    cleared = true;
  }
  if (open_count_ > 0) {
    // Only the server side went: keep the queue and its operations, and reconnect.
    if (!cleared) old_remote = clear_remote_folder();
    remote_opened_ = false;
    Halcyra::spawn(close_remote_folder_async(self(), old_remote), "MinimalFolder.close_remote_folder_async");
    co_return;
  }
  if (flush) {
    FinalOps final_ops;
    notify_closing(final_ops);
    for (auto& op : final_ops) replay_queue_->schedule(op);
  }
  auto closing_queue = replay_queue_;
  replay_queue_ = ReplayQueue::create(std::weak_ptr<ReplayQueue::Owner>(as_owner()));
  HLOG_DEBUG("Closing replay queue for %s (flush_pending=%s): %s", to_string().c_str(), yes_no(flush),
             closing_queue->to_string().c_str());
  if (flush) {
    flushing_ = true;
    co_await flush_queue_async(closing_queue);
    flushing_ = false;
  } else {
    try {
      co_await closing_queue->close_async(false);
      HLOG_DEBUG("Closed replay queue for %s: %s", to_string().c_str(), closing_queue->to_string().c_str());
    } catch (const Glib::Error& e) {
      HLOG_DEBUG("Error closing %s replay queue: %s", to_string().c_str(), e.what().c_str());
    }
  }
  if (flush) old_remote = clear_remote_folder();
  remote_opened_ = false;
  if (old_remote || open_count_ > 0) {
    Halcyra::spawn(close_remote_folder_async(self(), old_remote), "MinimalFolder.close_remote_folder_async");
    if (open_count_ > 0) co_return;
  }
  reestablish_delay_msec_ = MIN_REESTABLISH_DELAY_MSEC;
  was_connected_ = false;
  last_modseq_ = 0;
  notify_closed(remote_reason);
  notify_closed(local_reason);
  notify_closed(FolderCloseReason::FOLDER_CLOSED);
  if (!old_remote) closed_semaphore_->blind_notify();
  HLOG_DEBUG("Folder %s closed", to_string().c_str());
}

Halcyra::Task<void> MinimalFolder::flush_queue_async(std::shared_ptr<ReplayQueue> closing_queue) {
  auto keep = self();
  auto closed = Nonblocking::Semaphore::create();
  Halcyra::spawn(
      [](std::shared_ptr<ReplayQueue> queue,
         std::shared_ptr<Nonblocking::Semaphore> done) -> Halcyra::Task<void> {
        try {
          co_await queue->close_async(true);
        } catch (const Glib::Error& e) {
          HLOG_DEBUG("Error closing replay queue %s: %s", queue->to_string().c_str(), e.what().c_str());
        }
        done->blind_notify();
      }(closing_queue, closed),
      "MinimalFolder.flush_queue_async");
  // Each operation the server answers gives the flush another stall period; a server that answers
  // nothing for that long does not hold the close up.
  bool progressed = false;
  Halcyra::ScopedConnection progress{closing_queue->signal_remotely_executed().connect(
      [&progressed](const std::shared_ptr<ReplayOperation>&) { progressed = true; })};
  for (;;) {
    auto stall = Gio::Cancellable::create();
    Halcyra::spawn(
        [](std::shared_ptr<Nonblocking::Semaphore> done,
           Glib::RefPtr<Gio::Cancellable> wake) -> Halcyra::Task<void> {
          try {
            co_await done->wait_async(wake);
          } catch (const Glib::Error&) {
            co_return;
          }
          wake->cancel();
        }(closed, stall),
        "MinimalFolder.flush_queue_async.wait");
    try {
      co_await Halcyra::sleep_ms(flush_stall_msec_, stall);
    } catch (const Glib::Error&) {
    }
    stall->cancel();
    if (closed->is_passed()) {
      HLOG_DEBUG("Closed replay queue for %s: %s", to_string().c_str(), closing_queue->to_string().c_str());
      co_return;
    }
    if (!std::exchange(progressed, false)) break;
  }
  HLOG_DEBUG("%s: server silent for %ums, closing replay queue without the rest: %s", to_string().c_str(),
             flush_stall_msec_, closing_queue->to_string().c_str());
  co_await closing_queue->abandon_pending_async();
  // The operation waiting for the server's answer ends with its connection. The folder's own signals go
  // first, so the drop is not taken for a lost connection to reopen.
  auto old_remote = clear_remote_folder();
  if (old_remote && old_remote->get_session()) {
    try {
      auto session = old_remote->get_session();
      if (auto& connection = session->get_connection()) connection->drop_graceful_disconnect();
      co_await session->disconnect_async();
    } catch (const Glib::Error& e) {
      HLOG_DEBUG("%s: disconnect failed: %s", to_string().c_str(), e.what().c_str());
    }
  }
  co_await closed->wait_async();
  // Put back for the close to finish with.
  set_remote_folder(old_remote);
}

std::shared_ptr<Imap::Folder> MinimalFolder::clear_remote_folder() {
  auto old = remote_folder_;
  if (old) remote_connections_.clear();
  set_remote_folder(nullptr);
  remote_count_ = -1;
  // An error already handed to the waiters stays theirs.
  if (open_count_ < 1 && !remote_semaphore_->is_passed()) notify_remote_ready(false, std::nullopt);
  return old;
}

Halcyra::Task<void> MinimalFolder::close_remote_folder_async(std::shared_ptr<MinimalFolder> self,
                                                             std::shared_ptr<Imap::Folder> remote_folder) {
  if (remote_folder) co_await remote_folder->close_async();
  if (self->open_count_ <= 0) {
    HLOG_DEBUG("Not reestablishing connection to %s: closed", self->to_string().c_str());
    if (remote_folder) self->closed_semaphore_->blind_notify();
    co_return;
  }
  HLOG_DEBUG("Reestablishing broken connection to %s in %dms", self->to_string().c_str(),
             self->reestablish_delay_msec_);
  // The account cuts the wait short once a new session shows the server is reachable again.
  auto wait = Gio::Cancellable::create();
  self->reestablish_wait_ = wait;
  try {
    co_await Halcyra::sleep_ms(unsigned(self->reestablish_delay_msec_), wait);
  } catch (const Glib::Error&) {
  }
  if (self->reestablish_wait_ == wait) self->reestablish_wait_.reset();
  if (self->open_count_ < 1) {
    HLOG_DEBUG("Not reestablishing connection to %s: closed after delay", self->to_string().c_str());
    co_return;
  }
  // An operation that needed the server side meanwhile opened it again: a second open would take it
  // from under the operations waiting for it, and they would wait for ever.
  if (self->remote_opened_) {
    HLOG_DEBUG("Not reestablishing connection to %s: opened again meanwhile", self->to_string().c_str());
    co_return;
  }
  self->reestablish_delay_msec_ =
      std::clamp(self->reestablish_delay_msec_ * 2, MIN_REESTABLISH_DELAY_MSEC, MAX_REESTABLISH_DELAY_MSEC);
  self->open_count_ = std::max(0, self->open_count_ - 1);
  HLOG_DEBUG("Reestablishing broken connection to %s", self->to_string().c_str());
  co_await self->open_async(FolderOpenFlags::NO_DELAY);
}

void MinimalFolder::reconnect_now() {
  if (reestablish_wait_) reestablish_wait_->cancel();
}

// ---- Server notifications

void MinimalFolder::on_remote_disconnected(Imap::ClientSession::DisconnectReason reason) {
  HLOG_DEBUG("on_remote_disconnected: reason=%s", Imap::ClientSession::disconnect_reason_to_string(reason));
  remote_semaphore_->reset();
  replay_queue_->schedule(std::make_shared<ReplayDisconnect>(as_owner(), reason, false));
}

void MinimalFolder::on_remote_appended(int total) {
  if (total < 0) return;
  ReplayAppend::Positions positions;
  for (int64_t p = std::max(remote_count_, 0) + 1; p <= total; ++p)
    positions.push_back(Imap::SequenceNumber::create(p));
  remote_count_ = total;
  if (!positions.empty())
    replay_queue_->schedule_server_notification(std::make_shared<ReplayAppend>(as_owner(), total, positions));
}

void MinimalFolder::on_remote_removed(const std::shared_ptr<Imap::SequenceNumber>& position, int total) {
  if (total < 0) return;
  replay_queue_->notify_remote_removed_position(position);
  remote_count_ = total;
  replay_queue_->schedule_server_notification(std::make_shared<ReplayRemoval>(as_owner(), total, position));
}

void MinimalFolder::on_remote_flags_pushed(const std::shared_ptr<Imap::SequenceNumber>& position,
                                           const std::shared_ptr<Imap::UID>& uid,
                                           const std::shared_ptr<Imap::MessageFlags>& flags) {
  if (!position || !flags) return;
  replay_queue_->schedule_server_notification(
      std::make_shared<ReplayFlags>(as_owner(), position, uid, flags));
}

// ---- Operations

void MinimalFolder::raise_not_open(const char* method) const {
  raise_engine_error(EngineError::NOT_OPEN,
                     Halcyra::format("%s failed: folder %s is not open", method, to_string().c_str()));
}

void MinimalFolder::schedule_op(const std::shared_ptr<ReplayOperation>& op) {
  if (open_count_ == 0) raise_not_open("schedule_op");
  replay_queue_->schedule(op);
}

Halcyra::Task<void> MinimalFolder::exec_op_async(std::shared_ptr<ReplayOperation> op,
                                                 Glib::RefPtr<Gio::Cancellable> cancellable) {
  schedule_op(op);
  co_await op->wait_for_ready_async(std::move(cancellable));
}

}  // namespace Mirel::ImapEngine
