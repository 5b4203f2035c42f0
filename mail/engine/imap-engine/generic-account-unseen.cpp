// The generic account's unseen counts: a burst of email changes in a server-backed folder leads to one
// STATUS a moment after its last change, whose counts go into the local store.
#include "common/awaiters.h"
#include "common/log.h"
#include "mail/engine/common/scheduler.h"
#include "mail/engine/imap-engine/generic-account.h"
#include "mail/engine/imap-engine/minimal-folder.h"
#include "mail/engine/imap/api/imap-account.h"
#include "mail/engine/imap/api/imap-folder-properties.h"
#include "mail/engine/imap/api/imap-folder.h"

namespace Mirel::ImapEngine {

void GenericAccount::notify_email_appended(const std::shared_ptr<Folder>& folder, const IdList& ids) {
  Account::notify_email_appended(folder, ids);
  reschedule_unseen_update(folder);
}

void GenericAccount::notify_email_inserted(const std::shared_ptr<Folder>& folder, const IdList& ids) {
  Account::notify_email_inserted(folder, ids);
  reschedule_unseen_update(folder);
}

void GenericAccount::notify_email_removed(const std::shared_ptr<Folder>& folder, const IdList& ids) {
  Account::notify_email_removed(folder, ids);
  reschedule_unseen_update(folder);
}

void GenericAccount::notify_email_flags_changed(const std::shared_ptr<Folder>& folder,
                                                const FlagMap& flag_map) {
  auto minimal = std::dynamic_pointer_cast<MinimalFolder>(folder);
  if (!minimal || !minimal->announcing_server_counted_flags()) flag_changes_[folder->get_path()]++;
  Account::notify_email_flags_changed(folder, flag_map);
  reschedule_unseen_update(folder);
}

uint64_t GenericAccount::get_flag_changes(const std::shared_ptr<FolderPath>& path) const {
  auto it = flag_changes_.find(path);
  return it == flag_changes_.end() ? 0 : it->second;
}

bool GenericAccount::is_server_unseen_stale(const std::shared_ptr<Folder>& folder, uint64_t asked_at) const {
  if (get_flag_changes(folder->get_path()) != asked_at) return true;
  auto minimal = std::dynamic_pointer_cast<MinimalFolder>(folder);
  return minimal && minimal->has_unconfirmed_changes();
}

void GenericAccount::reschedule_unseen_update(const std::shared_ptr<Folder>& folder) {
  auto path = folder->get_path();
  if (!server_folders_.count(path)) return;
  auto& timer = unseen_timers_[path];
  if (timer) timer->cancel();
  std::weak_ptr<GenericAccount> weak = std::static_pointer_cast<GenericAccount>(shared_from_this());
  std::weak_ptr<Folder> weak_folder = folder;
  timer = Scheduler::after_msec(
      unseen_update_delay_msec_,
      [weak, weak_folder]() {
        auto self = weak.lock();
        auto f = weak_folder.lock();
        if (!self || !f) return false;
        // One refresh per folder at a time: the timer comes back once the running one may be done.
        if (self->unseen_refreshing_.count(f.get())) return true;
        self->unseen_refreshing_.insert(f.get());
        self->unseen_timers_.erase(f->get_path());
        Halcyra::spawn(refresh_unseen_spawned(self, f), "GenericAccount.refresh_unseen_async");
        return false;
      },
      G_PRIORITY_DEFAULT);
}

Halcyra::Task<void> GenericAccount::refresh_unseen_spawned(std::shared_ptr<GenericAccount> self,
                                                           std::shared_ptr<Folder> folder) {
  try {
    co_await self->refresh_unseen_async(folder, {});
  } catch (const Glib::Error& e) {
    if (!Halcyra::is_cancelled(e)) HLOG_DEBUG("Error refreshing unseen counts: %s", e.what().c_str());
  }
}

Halcyra::Task<void> GenericAccount::update_unseen_async(std::shared_ptr<Folder> folder,
                                                        Glib::RefPtr<Gio::Cancellable> cancellable) {
  auto keep = shared_from_this();
  if (!server_folders_.count(folder->get_path()) || unseen_refreshing_.count(folder.get())) co_return;
  unseen_refreshing_.insert(folder.get());
  co_await refresh_unseen_async(std::move(folder), std::move(cancellable));
}

Halcyra::Task<void> GenericAccount::refresh_unseen_async(std::shared_ptr<Folder> folder,
                                                         Glib::RefPtr<Gio::Cancellable> cancellable) {
  HLOG_DEBUG("Refreshing unseen counts for %s", folder->to_string().c_str());
  std::exception_ptr err;
  bool retry = false;
  try {
    const uint64_t asked_at = get_flag_changes(folder->get_path());
    auto path = folder->get_path();
    auto fetched = co_await remote_->fetch_folder_async(path, nullptr, cancellable);
    // A count from before the server had the user's latest marks would bring back what they read;
    // the refresh is asked again, and is taken once the server has them all. A folder object made by
    // this call holds the counts the server has just reported. An open folder shows its server side's
    // counts at once: a stale one never reaches them.
    if (!fetched.created) {
      auto counts = co_await remote_->fetch_counts_async(path, cancellable);
      if (!is_server_unseen_stale(folder, asked_at))
        fetched.folder->get_properties()->set_status_unseen(counts.unseen);
      fetched.folder->get_properties()->set_status_message_count(counts.total, false);
    }
    const bool stale = is_server_unseen_stale(folder, asked_at);
    if (stale) HLOG_DEBUG("Keeping the local unseen count of %s over the server's", folder->to_string().c_str());
    co_await local_->update_folder_status_async(fetched.folder, false, true, stale, cancellable);
    retry = stale;
  } catch (...) {
    err = std::current_exception();
  }
  unseen_refreshing_.erase(folder.get());
  if (retry) reschedule_unseen_update(folder);
  if (err) std::rethrow_exception(err);
}

}  // namespace Mirel::ImapEngine
