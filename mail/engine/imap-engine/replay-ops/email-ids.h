#pragma once
// Small helpers the folder's operations share for their lists of local identifiers.
#include <giomm/cancellable.h>

#include <memory>
#include <optional>
#include <vector>

#include "common/task.h"
#include "mail/engine/api/folder.h"
#include "mail/engine/imap-engine/replay-ops/replay-operation.h"

namespace Mirel::ImapEngine {

// Drops from `ids` every identifier in `removed` (compared by value).
void remove_ids(ReplayOperation::IdList& ids, const ReplayOperation::IdList& removed);
// Whether `ids` holds `id` (by value).
bool contains_id(const ReplayOperation::IdList& ids, const ImapDB::EmailIdentifier& id);
// The same identifiers as the object model's kind.
Folder::IdList to_folder_ids(const ReplayOperation::IdList& ids);
// The members of a store set, in its order.
template <class Set>
ReplayOperation::IdList to_id_list(const Set& set) {
  return ReplayOperation::IdList(set.begin(), set.end());
}

}  // namespace Mirel::ImapEngine

namespace Mirel::ImapDB {
class Folder;
}
namespace Mirel::Imap {
class UID;
}

namespace Mirel::ImapEngine {

class MinimalFolder;

// The UIDs of `ids` in `folder`, ascending, messages marked for removal included (they are the ones
// whose removal still has to reach the server).
Halcyra::Task<std::vector<std::shared_ptr<Imap::UID>>> uids_of(std::shared_ptr<ImapDB::Folder> folder,
                                                               ReplayOperation::IdList ids,
                                                               Glib::RefPtr<Gio::Cancellable> cancellable);

// Expunges on the server exactly the stored messages of `ids`, never another client's \Deleted ones.
Halcyra::Task<void> expunge_on_server_async(std::shared_ptr<MinimalFolder> folder,
                                            ReplayOperation::IdList ids,
                                            Glib::RefPtr<Gio::Cancellable> cancellable);
// The emails fetched from the server as they may be stored: those whose flags an operation of the
// folder's queue changed locally and has not yet sent come without their flags, which the server
// does not have yet (the stored ones are newer).
std::vector<std::shared_ptr<Email>> without_pending_flags(const MinimalFolder& folder,
                                                          std::vector<std::shared_ptr<Email>> emails);

// The most one server response listing `uids` with `fields` may hold, from the sizes the server gave
// for them earlier (kept in `folder`): none when the answer is small anyway or a size is not known.
Halcyra::Task<std::optional<uint64_t>> answer_bound_of(std::shared_ptr<ImapDB::Folder> folder,
                                                       std::vector<std::shared_ptr<Imap::UID>> uids,
                                                       EmailField fields,
                                                       Glib::RefPtr<Gio::Cancellable> cancellable);

// Shows emails hidden by a removal again: clears their remove markers and announces them, then the
// folder's count as `count`.
Halcyra::Task<void> show_removed_again_async(std::shared_ptr<MinimalFolder> folder,
                                             ReplayOperation::IdList ids, int count,
                                             Glib::RefPtr<Gio::Cancellable> cancellable);

}  // namespace Mirel::ImapEngine
