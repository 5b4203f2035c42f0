// Bringing the local store of a folder up to date with what happened on the server while the folder
// was closed, each time its server side opens: new and vanished UIDs over the span the store covers,
// a UIDVALIDITY reset, and removal markers whose removal never reached the server.
#include <set>

#include "common/log.h"
#include "common/printf.h"
#include "mail/engine/api/email.h"
#include "mail/engine/api/engine-error.h"
#include "mail/engine/imap-db/folder.h"
#include "mail/engine/imap-engine/minimal-folder.h"
#include "mail/engine/imap/api/imap-folder-properties.h"
#include "mail/engine/imap/api/imap-folder.h"
#include "mail/engine/imap/message/imap-db-email-identifier.h"
#include "mail/engine/imap/message/message-set.h"
#include "mail/engine/imap/message/uid-validity.h"
#include "mail/engine/nonblocking/concurrent.h"

namespace Mirel::ImapEngine {

namespace {
const char* missing(bool is_missing) { return is_missing ? "true" : "false"; }
}  // namespace

// Empties the local store of this folder and tells listeners which messages went.
// normalize_folders falls back on it when the stored UIDs can no longer be matched with the
// server's, so nothing is compared here.
Halcyra::Task<void> MinimalFolder::detach_all_emails_async(Glib::RefPtr<Gio::Cancellable> cancellable) {
  // The ids have to be read before the detach, because afterwards the folder no longer lists them
  // and there would be nothing to name in the notification. EmailField::NONE is enough, as just
  // the id of each email is used.
  auto all = co_await local_folder_->list_email_by_id_async(nullptr, INT32_MAX, EmailField::NONE,
                                                            ImapDB::Folder::ListFlags::NONE, cancellable);
  co_await local_folder_->detach_all_emails_async(cancellable);
  // A folder that listed nothing announces nothing. Otherwise the count goes out as 0, the state
  // of the store right after the detach, not the server's count.
  if (all && !all->empty()) {
    IdList ids;
    for (auto& email : *all) ids.push_back(email->get_id());
    notify_email_removed(ids);
    notify_email_count_changed(0, FolderCountChangeReason::REMOVED);
  }
}

// Ends with false when either side lacks UIDNEXT or UIDVALIDITY, since then nothing can be
// compared; the other ends give true, also when the store was emptied or had nothing in it.
// Failures and a folder closed midway come out as exceptions. The cheap tests come first, and the
// UID lists are asked for once those cannot settle the matter. The store is changed before
// listeners hear of it.
Halcyra::Task<bool> MinimalFolder::normalize_folders(std::shared_ptr<Imap::Folder> remote_folder,
                                                     Glib::RefPtr<Gio::Cancellable> cancellable) {
  // Keeps the folder object alive across the co_awaits below, even if its last outside owner lets
  // go meanwhile.
  auto keep = self();
  const auto name = to_string();
  // The folder may be closed during a co_await, so this is called after groups of them to stop
  // before working on for a closed folder. While flushing_ is set the work goes on, even with an
  // open count of 0.
  auto checkpoint = [this](const char* stage) {
    if (open_count_ == 0 && !flushing_) raise_not_open(stage);
  };
  HLOG_DEBUG("%s: Begin normalizing remote and local folders", name.c_str());
  auto local_props = local_folder_->get_properties();
  auto remote_props = remote_folder->get_properties();
  if (!local_props->get_uid_next() || !local_props->get_uid_validity()) {
    HLOG_DEBUG("%s: Unable to verify UIDs: missing local UIDNEXT (%s) and/or UIDVALIDITY (%s)", name.c_str(),
               missing(!local_props->get_uid_next()), missing(!local_props->get_uid_validity()));
    co_return false;
  }
  if (!remote_props->get_uid_next() || !remote_props->get_uid_validity()) {
    HLOG_DEBUG("%s: Unable to verify UIDs: missing remote UIDNEXT (%s) and/or UIDVALIDITY (%s)", name.c_str(),
               missing(!remote_props->get_uid_next()), missing(!remote_props->get_uid_validity()));
    co_return false;
  }
  const int64_t local_validity = local_props->get_uid_validity()->get_value();
  const int64_t remote_validity = remote_props->get_uid_validity()->get_value();
  // A UID names a message only together with its UIDVALIDITY. Once that differs, stored UID 12 and
  // the server's UID 12 may be different messages, so no comparison is possible and the whole
  // store is detached.
  if (local_validity != remote_validity) {
    HLOG_DEBUG("%s: UID validity changed, detaching all email: %lld -> %lld", name.c_str(),
               (long long)local_validity, (long long)remote_validity);
    co_await detach_all_emails_async(cancellable);
    co_return true;
  }

  auto earliest = co_await local_folder_->get_earliest_id_async(cancellable);
  auto latest = co_await local_folder_->get_latest_id_async(cancellable);
  checkpoint("normalize_folders (local earliest/latest UID)");
  // The comparison covers the span from the earliest to the latest stored UID. Without two such
  // UIDs there is no span, and messages on the server are not fetched here either.
  if (!earliest || !latest || !earliest->get_uid() || !latest->get_uid()) {
    HLOG_DEBUG("%s: local store empty, nothing to normalize", name.c_str());
    co_return true;
  }

  auto already_marked = co_await local_folder_->get_marked_ids_async(cancellable);
  ReplayOperation::IdList pending_removal;
  replay_queue_->get_ids_to_be_remote_removed(pending_removal);
  // Removals and moves the journal holds have not reached the server either (an earlier run's that
  // could not be replayed yet, or a move waiting for its commit): their markers stand.
  co_await add_journalled_removals_async(pending_removal, cancellable);
  // Markers with no removal on its way any more. With markers on 5 and 7 and a pending removal of
  // 7, the stale one is 5: nothing will carry it out, so the message has to be shown again if the
  // server still has it.
  std::vector<std::shared_ptr<ImapDB::EmailIdentifier>> stale_marked;
  if (already_marked)
    for (auto& id : *already_marked) {
      bool pending = false;
      // Compared by value, since the marked ids and the pending ones come from different sources
      // and need not be the same objects.
      for (auto& p : pending_removal) pending = pending || p->equal_to(*id);
      if (!pending) stale_marked.push_back(id);
    }
  const bool is_dirty = !stale_marked.empty();
  if (is_dirty)
    HLOG_DEBUG("%s: %d remove markers found, folder is dirty", name.c_str(), int(stale_marked.size()));

  // UIDNEXT lies above every UID given out so far, so the highest UID that can exist is one below
  // it: a UIDNEXT of 101 gives 100.
  auto last_uid = remote_props->get_uid_next()->previous(true);
  const int64_t earliest_uid = earliest->get_uid()->get_value();
  const int64_t latest_uid = latest->get_uid()->get_value();
  // Under an unchanged UIDVALIDITY a stored UID cannot lie above what the server has given out. If
  // one does, the store does not match this mailbox and is detached as a whole.
  if (earliest_uid > last_uid->get_value() || latest_uid > last_uid->get_value()) {
    HLOG_DEBUG("%s: Local UID(s) higher than remote UIDNEXT, detaching all email: %lld/%lld remote=%lld",
               name.c_str(), (long long)earliest_uid, (long long)latest_uid,
               (long long)last_uid->get_value());
    co_await detach_all_emails_async(cancellable);
    co_return true;
  }

  const int64_t local_next = local_props->get_uid_next()->get_value();
  const int64_t remote_next = remote_props->get_uid_next()->get_value();
  const int64_t uidnext_diff = remote_next - local_next;
  // A negative count is taken as 0, so that the arithmetic on the two counts below holds.
  const int local_count = std::max(local_props->get_select_examine_messages(), 0);
  const int remote_count = std::max(remote_props->get_select_examine_messages(), 0);
  // The same UIDNEXT means nothing was added, and then the same count means nothing was removed.
  // The count alone would not do: one message added and one removed leave it as it was, but move
  // UIDNEXT.
  if (!is_dirty && uidnext_diff == 0 && local_count == remote_count) {
    HLOG_DEBUG("%s: No messages added/removed since last opened, normalization completed", name.c_str());
    co_return true;
  }

  std::shared_ptr<Imap::UID> first_uid;
  const char* how;
  // UIDNEXT grows by at least one for each message added, so both differences agree only if none
  // was removed. From UIDNEXT 101 with 50 messages to 104 with 53, both are 3, and listing can
  // start after the latest stored UID. With 52 messages the differences are 3 and 2, and the whole
  // span is compared. Stale markers also force the whole span, as they sit on messages inside it.
  if (!is_dirty && uidnext_diff == int64_t(remote_count) - local_count) {
    first_uid = latest->get_uid()->next(true);
    how = "Messages only appended";
  } else {
    // Starting at the earliest stored UID leaves older messages on the server out, so they are not
    // mistaken for insertions.
    first_uid = earliest->get_uid();
    how = "Messages appended/removed";
  }
  HLOG_DEBUG("%s: %s (local/remote UIDNEXT=%lld/%lld total=%d/%d diff=%lld), gathering mail UIDs %lld:%lld",
             name.c_str(), how, (long long)local_next, (long long)remote_next,
             local_props->get_select_examine_messages(), remote_props->get_select_examine_messages(),
             (long long)uidnext_diff, (long long)first_uid->get_value(), (long long)last_uid->get_value());

  std::set<int64_t> local_uids, remote_uids;
  // The span can be empty when the latest stored UID is also the highest possible one. It must not
  // be sent then: IMAP reads 101:100 the same as 100:101, and the answer would bring in a message
  // outside the span.
  if (first_uid->get_value() <= last_uid->get_value()) {
    auto listed = co_await local_folder_->list_uids_by_range_async(first_uid, last_uid, true, cancellable);
    if (listed)
      for (auto& uid : *listed) local_uids.insert(uid->get_value());
    checkpoint("normalize_folders (list local)");
    auto range = Imap::MessageSet::create_uid_range(*first_uid, *last_uid);
    auto on_server = co_await remote_folder->list_uids_async(range, cancellable);
    if (on_server)
      for (auto& uid : *on_server) remote_uids.insert(uid->get_value());
    checkpoint("normalize_folders (list remote)");
  }
  HLOG_DEBUG("%s: Loaded local (%d) and remote (%d) UIDs, normalizing...", name.c_str(),
             int(local_uids.size()), int(remote_uids.size()));

  std::set<int64_t> removed_uids, appended_uids, inserted_uids;
  std::set<int64_t> stale_uids;
  for (auto& id : stale_marked)
    if (id->get_uid()) stale_uids.insert(id->get_uid()->get_value());
  auto pool = Nonblocking::Concurrent::get_global();
  // The set work runs through the pool. The lambda may capture locals by reference because the
  // coroutine waits here, which keeps its frame alive until the work is done.
  co_await pool->schedule_async([&](const Glib::RefPtr<Gio::Cancellable>&) {
    // erase does two jobs: a failed one shows a message gone from the server, and a successful one
    // drops a UID known to both sides. With local {3, 5, 8} and remote {3, 6, 8, 9}, removed
    // becomes {5} and remote_uids shrinks to {6, 9}. The code below relies on that remainder being
    // what the store lacks.
    for (int64_t uid : local_uids)
      if (!remote_uids.erase(uid)) removed_uids.insert(uid);
    // With 8 as the latest stored UID, 9 counts as appended, while 6 fills a gap inside the span
    // and counts as inserted.
    for (int64_t uid : remote_uids) (uid > latest_uid ? appended_uids : inserted_uids).insert(uid);
    for (int64_t uid : stale_uids)
      if (!appended_uids.count(uid)) inserted_uids.insert(uid);
  });
  HLOG_DEBUG("%s: changes since last seen: removed=%d appended=%d inserted=%d", name.c_str(),
             int(removed_uids.size()), int(appended_uids.size()), int(inserted_uids.size()));

  std::vector<std::shared_ptr<Email>> to_store;
  // By now remote_uids holds just the UIDs not listed locally, so messages known to both sides are
  // not fetched again.
  if (!remote_uids.empty()) {
    std::vector<std::shared_ptr<Imap::UID>> uids;
    for (int64_t uid : remote_uids) uids.push_back(Imap::UID::create(uid));
    for (auto& msg_set : Imap::MessageSet::uid_sparse(uids)) {
      auto emails = co_await remote_folder->list_email_async(msg_set, EmailField::PROPERTIES, cancellable);
      to_store.insert(to_store.end(), emails.begin(), emails.end());
    }
  }
  checkpoint("normalize_folders (list remote appended/inserted required fields)");

  // The plain lists take each stored message that is new to this folder's listing; the "locally"
  // ones are the part for which the store made a new email instead of merging into one it already
  // had.
  IdList appended, locally_appended, inserted, locally_inserted;
  if (!to_store.empty()) {
    auto created = co_await local_folder_->create_or_merge_email_async(to_store, cancellable);
    for (auto& [email, is_new] : created) {
      auto id = std::dynamic_pointer_cast<ImapDB::EmailIdentifier>(email->get_id());
      if (!id || !id->get_uid()) continue;
      int64_t uid = id->get_uid()->get_value();
      if (appended_uids.count(uid)) {
        appended.push_back(id);
        if (is_new) locally_appended.push_back(id);
      } else if (inserted_uids.count(uid)) {
        inserted.push_back(id);
        if (is_new) locally_inserted.push_back(id);
      }
    }
    HLOG_DEBUG("%s: Finished creating/merging %d emails", name.c_str(), int(created.size()));
  }
  // Stale markers of emails still on the server: shown again below as inserted.
  for (auto& id : stale_marked)
    if (id->get_uid() && !appended_uids.count(id->get_uid()->get_value()) &&
        !remote_uids.count(id->get_uid()->get_value()) && !removed_uids.count(id->get_uid()->get_value()))
      inserted.push_back(id);
  checkpoint("normalize_folders (created/merged appended/inserted emails)");

  IdList removed;
  ReplayOperation::IdList removed_local;
  if (!removed_uids.empty()) {
    std::vector<std::shared_ptr<Imap::UID>> uids;
    for (int64_t uid : removed_uids) uids.push_back(Imap::UID::create(uid));
    // Marked messages have to be included, as one carrying a removal marker can be gone from the
    // server like any other and must be detached too.
    auto ids = co_await local_folder_->get_ids_async(
        uids, ImapDB::Folder::ListFlags::INCLUDE_MARKED_FOR_REMOVE, cancellable);
    if (ids && !ids->empty()) {
      ImapDB::Folder::IdList detach(ids->begin(), ids->end());
      co_await local_folder_->detach_multiple_emails_async(detach, cancellable);
      removed.assign(detach.begin(), detach.end());
      // Moved last, because removed was filled from the same list on the line above.
      removed_local = std::move(detach);
    }
  }
  checkpoint("normalize_folders (removed emails)");

  // The removals still pending go along with the call, since their markers are the ones to stand.
  // Clearing comes after storing and detaching: if the run ends before this point, the stale
  // markers are still there and make the folder dirty again at the next open.
  std::optional<ImapDB::Folder::IdList> unmarked(std::in_place, pending_removal.begin(),
                                                 pending_removal.end());
  co_await local_folder_->clear_remove_markers_async(std::move(unmarked), cancellable);
  checkpoint("normalize_folders (clear remove markers)");

  // Each kind of change adds its bit, so that one count notification at the end carries all the
  // reasons.
  auto reason = FolderCountChangeReason::NONE;
  if (!removed.empty()) {
    // The queue hears of the removals before the listeners do, as operations it holds may name
    // these ids.
    replay_queue_->notify_remote_removed_ids(removed_local);
    HLOG_DEBUG("%s: Notifying of %d removed emails since last opened", name.c_str(), int(removed.size()));
    notify_email_removed(removed);
    reason = reason | FolderCountChangeReason::REMOVED;
  }
  if (!inserted.empty()) {
    HLOG_DEBUG("%s: Notifying of %d inserted emails since last opened", name.c_str(), int(inserted.size()));
    notify_email_inserted(inserted);
    reason = reason | FolderCountChangeReason::INSERTED;
  }
  // These messages were in the inserted list as well, so listeners get them in both notifications,
  // the general one first. The appended pair below works the same way.
  if (!locally_inserted.empty()) {
    HLOG_DEBUG("%s: Notifying of %d locally inserted emails since last opened", name.c_str(),
               int(locally_inserted.size()));
    notify_email_locally_inserted(locally_inserted);
    reason = reason | FolderCountChangeReason::INSERTED;
  }
  if (!appended.empty()) {
    HLOG_DEBUG("%s: Notifying of %d appended emails since last opened", name.c_str(), int(appended.size()));
    notify_email_appended(appended);
    reason = reason | FolderCountChangeReason::APPENDED;
  }
  if (!locally_appended.empty()) {
    HLOG_DEBUG("%s: Notifying of %d locally appended emails since last opened", name.c_str(),
               int(locally_appended.size()));
    notify_email_locally_appended(locally_appended);
    reason = reason | FolderCountChangeReason::APPENDED;
  }
  // The count announced is the server's. It is not sent when no list had anything in it, even if
  // the UID lists were compared.
  if (reason != FolderCountChangeReason::NONE) {
    HLOG_DEBUG("%s: Notifying of %Xh count change reason (%d remote messages)", name.c_str(),
               unsigned(reason), remote_count);
    notify_email_count_changed(remote_count, reason);
  }
  HLOG_DEBUG("%s: Completed normalize_folder", name.c_str());
  co_return true;
}

}  // namespace Mirel::ImapEngine
