/*
 * Each execute_async() here awaits one call on the folder and then answers the identifiers it
 * worked on; an error from that call goes straight to the caller, so no identifier counts as
 * completed. What a fetch or a list read stays in the operation's own fields. Copy and mark need a
 * capability interface, which accepts() tests beforehand.
 */
#include "mail/engine/app/email-store/async-folder-operation.h"

#include "mail/engine/api/folder-support-copy.h"
#include "mail/engine/api/folder-support-mark.h"

namespace Mirel::App {

bool CopyOperation::accepts(const Folder& folder) const {
  return dynamic_cast<const FolderSupportCopy*>(&folder) != nullptr;
}

Halcyra::Task<std::optional<AsyncFolderOperation::IdList>> CopyOperation::execute_async(
    std::shared_ptr<Folder> folder, IdList ids, Glib::RefPtr<Gio::Cancellable> cancellable) {
  auto* copy = dynamic_cast<FolderSupportCopy*>(folder.get());
  g_assert(copy != nullptr);
  co_await copy->copy_email_async(ids, destination, std::move(cancellable));
  co_return ids;
}

// Works on the first identifier alone. When the fetch raises, `result` stays null, so the same
// operation can be run on the next folder without tripping the first assertion.
Halcyra::Task<std::optional<AsyncFolderOperation::IdList>> FetchOperation::execute_async(
    std::shared_ptr<Folder> folder, IdList ids, Glib::RefPtr<Gio::Cancellable> cancellable) {
  g_assert(result == nullptr);
  g_assert(!ids.empty() && ids.front() != nullptr);
  auto id = ids.front();
  result = co_await folder->fetch_email_async(std::move(id), required_fields, flags, std::move(cancellable));
  co_return IdList(1, ids.front());
}

Halcyra::Task<std::optional<AsyncFolderOperation::IdList>> ListOperation::execute_async(
    std::shared_ptr<Folder> folder, IdList ids, Glib::RefPtr<Gio::Cancellable> cancellable) {
  auto listed =
      co_await folder->list_email_by_sparse_id_async(ids, required_fields, flags, std::move(cancellable));
  // Adds to what earlier folders gave. All of `ids` is answered even when the folder returned no
  // list.
  if (listed) results.insert(listed->begin(), listed->end());
  co_return ids;
}

bool MarkOperation::accepts(const Folder& folder) const {
  return dynamic_cast<const FolderSupportMark*>(&folder) != nullptr;
}

Halcyra::Task<std::optional<AsyncFolderOperation::IdList>> MarkOperation::execute_async(
    std::shared_ptr<Folder> folder, IdList ids, Glib::RefPtr<Gio::Cancellable> cancellable) {
  auto* mark = dynamic_cast<FolderSupportMark*>(folder.get());
  g_assert(mark != nullptr);
  // The flag sets are not moved out, as the same operation may run again on another folder.
  co_await mark->mark_email_async(ids, flags_to_add, flags_to_remove, std::move(cancellable));
  co_return ids;
}

}  // namespace Mirel::App
