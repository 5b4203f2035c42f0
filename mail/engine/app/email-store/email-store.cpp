/*
 * Carries out the store's calls in two layers. Each public method turns the weak account reference
 * into a shared one and hands it to a static coroutine, which builds an operation and passes it to
 * do_folder_operation_async(). That function groups the identifiers by folder, then repeatedly
 * picks a folder, opens it, runs the operation and closes it, until no usable folder has work
 * left. The capability query goes its own way: it looks up folder objects but opens none.
 */
#include "mail/engine/app/email-store/email-store.h"

#include <algorithm>
#include <unordered_set>

#include "common/awaiters.h"
#include "mail/engine/api/engine-error.h"
#include "mail/engine/api/folder-support-archive.h"
#include "mail/engine/api/folder-support-copy.h"
#include "mail/engine/api/folder-support-create.h"
#include "mail/engine/api/folder-support-mark.h"
#include "mail/engine/api/folder-support-move.h"
#include "mail/engine/api/folder-support-remove.h"
#include "mail/engine/common/logging.h"

namespace Mirel::App {

namespace {
#define PLAIN_DEBUG(...) MIREL_LOG_DEBUG(LoggingFlag::NONE, __VA_ARGS__)

// Tests the folder object's runtime class, so the answer does not depend on whether the folder is
// open.
std::set<FolderSupport> supports_of(const Folder& folder) {
  std::set<FolderSupport> kinds;
  if (dynamic_cast<const FolderSupportArchive*>(&folder)) kinds.insert(FolderSupport::ARCHIVE);
  if (dynamic_cast<const FolderSupportCopy*>(&folder)) kinds.insert(FolderSupport::COPY);
  if (dynamic_cast<const FolderSupportCreate*>(&folder)) kinds.insert(FolderSupport::CREATE);
  if (dynamic_cast<const FolderSupportMark*>(&folder)) kinds.insert(FolderSupport::MARK);
  if (dynamic_cast<const FolderSupportMove*>(&folder)) kinds.insert(FolderSupport::MOVE);
  if (dynamic_cast<const FolderSupportRemove*>(&folder)) kinds.insert(FolderSupport::REMOVE);
  return kinds;
}
// Must equal the number of kinds supports_of() can insert: a smaller value would end the search
// for an email's capabilities too early, a larger one would never let it end early.
constexpr size_t ALL_SUPPORTS = 6;
}  // namespace

void EmailStore::check_account(const std::shared_ptr<Account>& account) {
  if (!account) raise_engine_error(EngineError::NOT_AVAILABLE, "The email store's account is gone");
}

// Not a coroutine itself: the account is locked during the call, and the task's frame then owns
// that reference. The other public calls below work the same way.
Halcyra::Task<std::optional<EmailStore::SupportedOperations>> EmailStore::get_supported_operations_async(
    IdList ids, Glib::RefPtr<Gio::Cancellable> cancellable) {
  return supported_operations_async(account_.lock(), std::move(ids), std::move(cancellable));
}

// Gives each email the union of what its folders offer. An email in one folder with COPY and MARK
// and in another with MARK and REMOVE ends with COPY, MARK and REMOVE.
Halcyra::Task<std::optional<EmailStore::SupportedOperations>> EmailStore::supported_operations_async(
    std::shared_ptr<Account> account, IdList ids, Glib::RefPtr<Gio::Cancellable> cancellable) {
  check_account(account);
  auto folders = co_await account->get_containing_folders_async(std::move(ids), cancellable);
  if (!folders) co_return std::nullopt;
  SupportedOperations result;
  // Folder objects are fetched once per path however many emails lie there.
  FolderMap fetched;
  // Paths whose fetch failed, compared by value, so that a bad folder holding many emails is tried
  // and logged once.
  std::vector<std::shared_ptr<FolderPath>> unfetchable;
  for (const auto& [id, path] : *folders) {
    auto& kinds = result[id];
    if (kinds.size() == ALL_SUPPORTS) continue;
    std::shared_ptr<Folder> folder;
    if (auto it = fetched.find(path); it != fetched.end()) {
      folder = it->second;
    } else if (std::none_of(unfetchable.begin(), unfetchable.end(),
                            [&](const auto& bad) { return *bad == *path; })) {
      try {
        folder = co_await account->fetch_folder_async(path, cancellable);
        fetched.emplace(path, folder);
      } catch (const Glib::Error& error) {
        // Cancellation ends the whole query; another error costs only this folder's contribution.
        if (Halcyra::is_cancelled(error)) throw;
        PLAIN_DEBUG("Error getting a folder from path %s: %s", path->to_string().c_str(),
                    error.what().c_str());
        unfetchable.push_back(path);
      }
    }
    if (folder) kinds.merge(supports_of(*folder));
  }
  // An email whose folders all failed to load, or offer nothing, still got an empty set from the
  // lookup above; it is left out of the answer.
  std::erase_if(result, [](const auto& entry) { return entry.second.empty(); });
  if (result.empty()) co_return std::nullopt;
  co_return result;
}

// Errors are not caught here, so one folder that cannot be fetched fails the whole operation
// before any folder has been opened.
Halcyra::Task<EmailStore::FolderMap> EmailStore::get_folder_instances_async(
    Account& account, const PendingWork& work, Glib::RefPtr<Gio::Cancellable> cancellable) {
  FolderMap folders;
  for (const auto& [path, ids] : work)
    folders.emplace(path, co_await account.fetch_folder_async(path, cancellable));
  co_return folders;
}

// Returns null when no accepting folder has identifiers left, which ends the caller's loop. With A
// not open on both sides and 10 pending, and B and C open on both sides with 2 each, B wins: being
// open outranks A's count, and C's 2 is not greater than B's 2.
std::shared_ptr<FolderPath> EmailStore::next_folder_for_operation(const AsyncFolderOperation& operation,
                                                                  const PendingWork& work,
                                                                  const FolderMap& folders) {
  std::shared_ptr<FolderPath> best;
  bool best_both = false;
  size_t best_count = 0;
  for (const auto& [path, ids] : work) {
    if (ids.empty()) continue;
    auto it = folders.find(path);
    if (it == folders.end() || !operation.accepts(*it->second)) continue;
    bool both = it->second->get_open_state() == FolderOpenState::BOTH;
    // A folder open on both sides beats every other; then the most pending work; then the first met.
    if (!best || (both && !best_both) || (both == best_both && ids.size() > best_count)) {
      best = path;
      best_both = both;
      best_count = ids.size();
    }
  }
  return best;
}

// Errors in opening, running or closing a folder are logged and the next folder is tried, so a
// partial success comes back as an Outcome. Errors in finding or fetching the folders do reach the
// caller. `account` and `operation` are references that the awaiting caller must keep alive.
Halcyra::Task<EmailStore::Outcome> EmailStore::do_folder_operation_async(
    Account& account, AsyncFolderOperation& operation, IdList ids, Glib::RefPtr<Gio::Cancellable> cancellable) {
  Outcome outcome;
  if (ids.empty()) co_return outcome;
  const char* type = operation.get_type_name();
  PLAIN_DEBUG("EmailStore %s running %s on %d emails", account.to_string().c_str(), type, int(ids.size()));

  auto holders = co_await account.get_containing_folders_async(ids, cancellable);
  if (!holders) {
    outcome.not_done = std::move(ids);
    co_return outcome;
  }
  PendingWork work;
  // Turns pairs of email and folder into lists per folder: (a, X), (b, X), (a, Y) become X: a, b
  // and Y: a. An email may thus be pending in several folders at once.
  for (const auto& [id, path] : *holders) {
    auto it =
        std::find_if(work.begin(), work.end(), [&](const auto& entry) { return *entry.first == *path; });
    if (it == work.end()) {
      work.emplace_back(path, IdList{});
      it = std::prev(work.end());
    }
    it->second.push_back(id);
  }
  auto folders = co_await get_folder_instances_async(account, work, cancellable);

  // Identifiers are compared by value, so a set keeps a large mark's bookkeeping linear.
  std::unordered_set<std::shared_ptr<EmailIdentifier>, EmailIdentifier::Hash, EmailIdentifier::Equal> done;
  while (auto path = next_folder_for_operation(operation, work, folders)) {
    auto entry = std::find_if(work.begin(), work.end(), [&](const auto& e) { return *e.first == *path; });
    // The folder's list is emptied before the run, whatever its result, so a failing folder is not
    // chosen again and the loop must end. The same identifiers stay pending in other folders that
    // hold them.
    IdList pending = std::move(entry->second);
    entry->second.clear();
    auto folder = folders.at(path);
    PLAIN_DEBUG("EmailStore opening %s for %s on %d emails", folder->to_string().c_str(), type,
                int(pending.size()));

    // co_await is not allowed inside a catch block, so this flag carries the need to close past
    // it.
    bool open = false;
    std::optional<IdList> completed;
    try {
      co_await folder->open_async(FolderOpenFlags::FAST_OPEN, cancellable);
      open = true;
      // Set before the close, so emails completed here still count as done when closing the folder
      // raises.
      completed = co_await operation.execute_async(folder, pending, cancellable);
      co_await folder->close_async(cancellable);
      open = false;
      PLAIN_DEBUG("EmailStore closed %s after %s on %d emails", folder->to_string().c_str(), type,
                  int(pending.size()));
    } catch (const Glib::Error& error) {
      PLAIN_DEBUG("Error performing an operation on messages in %s: %s", folder->to_string().c_str(),
                  error.what().c_str());
    }
    if (open) {
      // Without the cancellable: a cancelled call must still give back the open it took.
      try {
        co_await folder->close_async();
      } catch (const Glib::Error& error) {
        PLAIN_DEBUG("Error closing folder %s: %s", folder->to_string().c_str(), error.what().c_str());
      }
    }
    // After an error in the open or the run, nothing is struck off and other folders may still do
    // the work.
    if (!completed) continue;
    // Done once is done everywhere.
    done.insert(completed->begin(), completed->end());
    // Without this, an email held by two folders would be copied to the destination twice.
    for (auto& [other, other_ids] : work)
      std::erase_if(other_ids, [&](const auto& pending_id) { return done.count(pending_id) > 0; });
  }

  // Keeps the caller's order. Identifiers found in no folder, or only in folders that do not
  // accept the operation, end up in `not_done`.
  for (const auto& id : ids) {
    if (done.count(id))
      outcome.done.push_back(id);
    else
      outcome.not_done.push_back(id);
  }
  PLAIN_DEBUG("EmailStore %s done running %s on %d emails", account.to_string().c_str(), type,
              int(ids.size()));
  // A cancellation that comes after every email was done does not discard the finished result.
  if (!outcome.not_done.empty()) {
    PLAIN_DEBUG("Couldn't perform %s on some messages in %s", type, account.to_string().c_str());
    // Cancelled work is not a result.
    Halcyra::check_cancelled(cancellable);
  }
  co_return outcome;
}

Halcyra::Task<std::optional<Folder::EmailList>> EmailStore::list_email_by_sparse_id_async(
    IdList ids, EmailField required_fields, FolderListFlags flags,
    Glib::RefPtr<Gio::Cancellable> cancellable) {
  return list_async(account_.lock(), std::move(ids), required_fields, flags, std::move(cancellable));
}

// The outcome is ignored: the emails are read from the operation, which gathered them over all
// folders visited.
Halcyra::Task<std::optional<Folder::EmailList>> EmailStore::list_async(std::shared_ptr<Account> account,
                                                                      IdList ids, EmailField required_fields,
                                                                      FolderListFlags flags,
                                                                      Glib::RefPtr<Gio::Cancellable> cancellable) {
  check_account(account);
  ListOperation operation(required_fields, flags);
  co_await do_folder_operation_async(*account, operation, std::move(ids), std::move(cancellable));
  if (operation.results.empty()) co_return std::nullopt;
  co_return Folder::EmailList(operation.results.begin(), operation.results.end());
}

Halcyra::Task<std::shared_ptr<Email>> EmailStore::fetch_email_async(
    std::shared_ptr<EmailIdentifier> id, EmailField required_fields, FolderListFlags flags,
    Glib::RefPtr<Gio::Cancellable> cancellable) {
  return fetch_async(account_.lock(), std::move(id), required_fields, flags, std::move(cancellable));
}

Halcyra::Task<std::shared_ptr<Email>> EmailStore::fetch_async(std::shared_ptr<Account> account,
                                                              std::shared_ptr<EmailIdentifier> id,
                                                              EmailField required_fields, FolderListFlags flags,
                                                              Glib::RefPtr<Gio::Cancellable> cancellable) {
  check_account(account);
  FetchOperation operation(required_fields, flags);
  // Copies the pointer, because `id` is needed again for the error text.
  IdList ids(1, id);
  co_await do_folder_operation_async(*account, operation, std::move(ids), std::move(cancellable));
  if (!operation.result)
    raise_engine_error(EngineError::NOT_FOUND, "Couldn't fetch email ID " + id->to_string());
  co_return operation.result;
}

Halcyra::Task<EmailStore::Outcome> EmailStore::mark_email_async(IdList ids,
                                                                std::shared_ptr<EmailFlags> flags_to_add,
                                                                std::shared_ptr<EmailFlags> flags_to_remove,
                                                                Glib::RefPtr<Gio::Cancellable> cancellable) {
  return mark_async(account_.lock(), std::move(ids), std::move(flags_to_add), std::move(flags_to_remove),
                    std::move(cancellable));
}

// Emails that could not be marked are reported in the outcome, not raised as an error.
Halcyra::Task<EmailStore::Outcome> EmailStore::mark_async(std::shared_ptr<Account> account, IdList ids,
                                                          std::shared_ptr<EmailFlags> flags_to_add,
                                                          std::shared_ptr<EmailFlags> flags_to_remove,
                                                          Glib::RefPtr<Gio::Cancellable> cancellable) {
  check_account(account);
  MarkOperation operation(std::move(flags_to_add), std::move(flags_to_remove));
  co_return co_await do_folder_operation_async(*account, operation, std::move(ids), std::move(cancellable));
}

Halcyra::Task<EmailStore::Outcome> EmailStore::copy_email_async(IdList ids,
                                                                std::shared_ptr<FolderPath> destination,
                                                                Glib::RefPtr<Gio::Cancellable> cancellable) {
  return copy_async(account_.lock(), std::move(ids), std::move(destination), std::move(cancellable));
}

Halcyra::Task<EmailStore::Outcome> EmailStore::copy_async(std::shared_ptr<Account> account, IdList ids,
                                                          std::shared_ptr<FolderPath> destination,
                                                          Glib::RefPtr<Gio::Cancellable> cancellable) {
  check_account(account);
  CopyOperation operation(std::move(destination));
  co_return co_await do_folder_operation_async(*account, operation, std::move(ids), std::move(cancellable));
}

}  // namespace Mirel::App
