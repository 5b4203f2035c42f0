#include "mail/engine/imap-engine/replay-ops/email-ids.h"

#include <algorithm>

#include "mail/engine/imap-db/email-identifier.h"
#include "mail/engine/imap-db/folder.h"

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

}  // namespace Mirel::ImapEngine
