#include "mail/engine/imap-engine/replay-ops/email-ids.h"

#include <algorithm>

#include "mail/engine/imap-db/folder.h"
#include "mail/engine/imap-engine/minimal-folder.h"
#include "mail/engine/imap/api/imap-folder.h"
#include "mail/engine/imap/message/imap-db-email-identifier.h"
#include "mail/engine/imap/message/message-set.h"

namespace Mirel::ImapEngine {

void remove_ids(ReplayOperation::IdList& ids, const ReplayOperation::IdList& removed) {
  if (removed.empty()) return;
  std::erase_if(ids, [&](const auto& id) { return contains_id(removed, *id); });
}

bool contains_id(const ReplayOperation::IdList& ids, const ImapDB::EmailIdentifier& id) {
  return std::any_of(ids.begin(), ids.end(), [&](const auto& other) { return other && other->equal_to(id); });
}

Folder::IdList to_folder_ids(const ReplayOperation::IdList& ids) {
  return Folder::IdList(ids.begin(), ids.end());
}

}  // namespace Mirel::ImapEngine

namespace Mirel::ImapEngine {

Halcyra::Task<std::vector<std::shared_ptr<Imap::UID>>> uids_of(std::shared_ptr<ImapDB::Folder> folder,
                                                               ReplayOperation::IdList ids,
                                                               Glib::RefPtr<Gio::Cancellable> cancellable) {
  std::vector<std::shared_ptr<Imap::UID>> uids;
  if (ids.empty()) co_return uids;
  auto found = co_await folder->get_uids_async(ImapDB::Folder::IdList(ids.begin(), ids.end()),
                                               ImapDB::Folder::ListFlags::INCLUDE_MARKED_FOR_REMOVE,
                                               std::move(cancellable));
  if (found) uids.assign(found->begin(), found->end());
  co_return uids;
}

Halcyra::Task<void> expunge_on_server_async(std::shared_ptr<MinimalFolder> folder,
                                            ReplayOperation::IdList ids,
                                            Glib::RefPtr<Gio::Cancellable> cancellable) {
  auto uids = co_await uids_of(folder->get_local_folder(), std::move(ids), cancellable);
  if (uids.empty()) co_return;
  co_await folder->require_remote_folder()->remove_email_async(Imap::MessageSet::uid_sparse(uids),
                                                               std::move(cancellable));
}

Halcyra::Task<void> show_removed_again_async(std::shared_ptr<MinimalFolder> folder,
                                             ReplayOperation::IdList ids, int count,
                                             Glib::RefPtr<Gio::Cancellable> cancellable) {
  if (!ids.empty()) {
    co_await folder->get_local_folder()->mark_removed_async(ImapDB::Folder::IdList(ids.begin(), ids.end()),
                                                            false, std::move(cancellable));
    folder->replay_notify_email_inserted(to_folder_ids(ids));
  }
  folder->replay_notify_email_count_changed(count, FolderCountChangeReason::INSERTED);
}

}  // namespace Mirel::ImapEngine
