/*
 * Compares the stored flags of an open folder's messages with the server's at an interval and
 * announces the ones that differ. A folder opened on both sides gets its first pass from an idle
 * callback; later passes come from a one-shot timer that is armed anew each time. watch_ holds the
 * one pending callback or timer, and in_flag_watch_ keeps two passes from overlapping. Closing the
 * folder cancels the token that both the running pass and the rescheduling test look at, which
 * ends the cycle until the next open.
 */
#include "mail/engine/imap-engine/email-flag-watcher.h"

#include "common/awaiters.h"
#include "common/log.h"
#include "mail/engine/api/email.h"
#include "mail/engine/common/logging.h"

namespace Mirel::ImapEngine {

std::shared_ptr<EmailFlagWatcher> EmailFlagWatcher::create(const std::shared_ptr<Folder>& folder,
                                                           int seconds) {
  if (seconds <= 0) {
    HLOG_CRITICAL("assertion 'seconds > 0' failed");
    return nullptr;
  }
  auto watcher = std::make_shared<EmailFlagWatcher>(folder, seconds);
  // The handlers are connected here because weak_from_this() is still empty inside a constructor.
  // They hold the watcher weakly, so the folder's signals don't keep it alive.
  std::weak_ptr<EmailFlagWatcher> weak = watcher;
  watcher->connections_ += folder->signal_opened().connect([weak](FolderOpenState state, int) {
    if (auto self = weak.lock()) self->on_opened(state);
  });
  watcher->connections_ += folder->signal_closed().connect([weak](FolderCloseReason reason) {
    if (auto self = weak.lock()) self->on_closed(reason);
  });
  return watcher;
}

EmailFlagWatcher::EmailFlagWatcher(const std::shared_ptr<Folder>& folder, int seconds)
    : folder_(folder), seconds_(seconds) {}

void EmailFlagWatcher::set_seconds(int seconds) {
  if (seconds <= 0) {
    HLOG_CRITICAL("assertion 'seconds > 0' failed");
    return;
  }
  // A timer already pending keeps its old delay; the new one counts from the next
  // schedule_interval().
  seconds_ = seconds;
}

EmailFlagWatcher::~EmailFlagWatcher() {
  if (watch_) {
    HLOG_MESSAGE("Warning: Mirel.FlagWatcher destroyed before folder closed");
    watch_->cancel();
  }
}

std::string EmailFlagWatcher::folder_text() const {
  auto folder = folder_.lock();
  return folder ? folder->to_string() : std::string("(released folder)");
}

void EmailFlagWatcher::on_opened(FolderOpenState state) {
  if (state != FolderOpenState::BOTH) return;
  // Each open gets its own token, since one cancelled by an earlier close would stop every new
  // pass. It is replaced even when a callback is pending, as that callback's pass reads
  // cancellable_ only when it starts.
  cancellable_ = Gio::Cancellable::create();
  if (watch_) return;
  std::weak_ptr<EmailFlagWatcher> weak = weak_from_this();
  watch_ = Scheduler::on_idle(
      [weak] {
        if (auto self = weak.lock()) self->on_opened_update_flags();
        return false;
      },
      G_PRIORITY_DEFAULT_IDLE);
}

// The handle is dropped before the pass starts: a pass that ends without suspending schedules the
// next one itself.
void EmailFlagWatcher::on_opened_update_flags() {
  watch_.reset();
  start_pass();
  // If the first pass is suspended, the interval runs from its start; for later passes it runs
  // from their end.
  if (!watch_) schedule_interval();
}

void EmailFlagWatcher::on_flag_watch() {
  watch_.reset();
  start_pass();
}

void EmailFlagWatcher::on_closed(FolderCloseReason reason) {
  if (reason != FolderCloseReason::FOLDER_CLOSED) return;
  // Without this a suspended pass would arm a new timer when it finishes, after the one below was
  // dropped.
  cancellable_->cancel();
  if (watch_) {
    watch_->cancel();
    watch_.reset();
  }
}

// The coroutine owns a shared pointer, so the watcher can't be destroyed while a pass is
// suspended.
void EmailFlagWatcher::start_pass() { Halcyra::spawn(flag_watch_async(shared_from_this()), "flag watch"); }

void EmailFlagWatcher::schedule_interval() {
  std::weak_ptr<EmailFlagWatcher> weak = weak_from_this();
  watch_ = Scheduler::after_sec(
      unsigned(seconds_),
      [weak] {
        if (auto self = weak.lock()) self->on_flag_watch();
        return false;
      },
      G_PRIORITY_DEFAULT);
}

Halcyra::Task<void> EmailFlagWatcher::flag_watch_async(std::shared_ptr<EmailFlagWatcher> self) {
  // Copied because a reopen may replace cancellable_ while this pass is suspended.
  auto cancellable = self->cancellable_;
  if (!self->in_flag_watch_ && !cancellable->is_cancelled()) {
    auto folder = self->folder_.lock();
    if (folder) {
      self->in_flag_watch_ = true;
      // The error is kept until the flag is cleared, so a failed pass counts in passes_ too and
      // doesn't block the next one.
      std::exception_ptr err;
      try {
        co_await self->do_flag_watch_async(folder, cancellable);
      } catch (...) {
        err = std::current_exception();
      }
      self->in_flag_watch_ = false;
      ++self->passes_;
      if (err) {
        try {
          std::rethrow_exception(err);
        } catch (const Glib::Error& e) {
          if (Halcyra::is_cancelled(e))
            HLOG_DEBUG("%s flag watch cancelled", folder->to_string().c_str());
          else
            HLOG_DEBUG("%s flag watch error: %s", folder->to_string().c_str(), e.what().c_str());
        } catch (const std::exception& e) {
          HLOG_DEBUG("%s flag watch error: %s", folder->to_string().c_str(), e.what());
        }
      }
    }
  }
  // The running pass may have seen a newer open: test the current token, not the one it started with.
  if (!self->watch_ && !self->cancellable_->is_cancelled()) self->schedule_interval();
}

// Walks the local messages downwards in batches, starting from a null id and continuing from the
// lowest id reached.
Halcyra::Task<void> EmailFlagWatcher::do_flag_watch_async(std::shared_ptr<Folder> folder,
                                                          Glib::RefPtr<Gio::Cancellable> cancellable) {
  MIREL_LOG_DEBUG(LoggingFlag::PERIODIC, "do_flag_watch_async begin %s", folder->to_string().c_str());
  std::shared_ptr<EmailIdentifier> lowest;
  int total = 0;
  for (;;) {
    auto local = co_await folder->list_email_by_id_async(lowest, BATCH_SIZE, EmailField::FLAGS,
                                                         FolderListFlags::LOCAL_ONLY, cancellable);
    if (!local || local->empty()) break;
    total += int(local->size());
    auto next = (*EmailIdentifier::sort_emails(*local).begin())->get_id();
    if (int(local->size()) < BATCH_SIZE) {
      // Rows still lacking their flags (a first sync fetching them) leave the batch short. The walk
      // moves past them too: from the lowest returned one, every listing would meet the rows
      // completed meanwhile and ask the server again for flags it has just sent with them.
      auto window = co_await folder->list_email_by_id_async(lowest, BATCH_SIZE, EmailField::NONE,
                                                            FolderListFlags::LOCAL_ONLY, cancellable);
      if (window && !window->empty()) {
        auto below = (*EmailIdentifier::sort_emails(*window).begin())->get_id();
        // With a batch size of 100, if 30 of rows 901 to 1000 have flags and the lowest of those
        // is 950, the walk continues from 901.
        if (below->natural_sort_comparator(*next) < 0) next = below;
      }
    }
    lowest = next;

    Folder::FlagMap local_flags;
    Folder::IdList ids;
    for (auto& email : *local) {
      local_flags.emplace(email->get_id(), email->get_email_flags());
      ids.push_back(email->get_id());
    }
    MIREL_LOG_DEBUG(LoggingFlag::PERIODIC, "do_flag_watch_async: fetching %d flags for %s",
                    int(local_flags.size()), folder->to_string().c_str());
    auto remote = co_await folder->list_email_by_sparse_id_async(ids, EmailField::FLAGS,
                                                                 FolderListFlags::FORCE_UPDATE, cancellable);
    // An empty answer ends the whole pass; the remaining batches wait for the next one.
    if (!remote || remote->empty()) break;

    Folder::FlagMap changed;
    for (auto& email : *remote) {
      auto it = local_flags.find(email->get_id());
      if (it == local_flags.end()) continue;
      auto& now = email->get_email_flags();
      // Values are compared only when both sides have flags; otherwise they match only if both are
      // null.
      bool same = it->second && now ? *it->second == *now : it->second == now;
      if (!same) changed[email->get_id()] = now;
    }
    if (!cancellable->is_cancelled() && !changed.empty()) notify_email_flags_changed(changed);
  }
  MIREL_LOG_DEBUG(LoggingFlag::PERIODIC, "do_flag_watch_async: completed %s, %d messages updates",
                  folder->to_string().c_str(), total);
}

}  // namespace Mirel::ImapEngine
