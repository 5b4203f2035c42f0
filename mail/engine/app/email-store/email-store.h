#pragma once
// Operations on emails named only by identifier, across every folder of one account: the store asks
// the account which folders hold each email, opens them one at a time (those open on both sides
// first, then the one holding most of the work), runs the operation there and closes the folder
// again; an email done in one folder is struck from the others, so an email in several folders is
// handled once. The store keeps no folder open between calls and refers to its account without
// owning it; a call holds the account from its start to its end and nothing of the store, so a
// caller may drop the store, or the account's owner the account, while calls are under way.
#include <giomm/cancellable.h>

#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "common/shared-hash.h"
#include "common/task.h"
#include "mail/engine/api/account.h"
#include "mail/engine/app/email-store/async-folder-operation.h"

namespace Mirel::App {

// The folder capabilities the store reports.
enum class FolderSupport { ARCHIVE, COPY, CREATE, MARK, MOVE, REMOVE };

class EmailStore : public BaseObject {
 public:
  using IdList = Folder::IdList;
  using SupportedOperations = std::unordered_map<std::shared_ptr<EmailIdentifier>, std::set<FolderSupport>,
                                                 EmailIdentifier::Hash, EmailIdentifier::Equal>;
  // What a copy or a mark did: every identifier given is in one of the two lists.
  struct Outcome {
    IdList done;
    IdList not_done;
    bool complete() const { return not_done.empty(); }
  };

  // `account` is owned by a shared pointer; a call made once it is gone fails with NOT_AVAILABLE.
  explicit EmailStore(Account& account) : account_(account.weak_from_this()) {}
  static std::shared_ptr<EmailStore> create(Account& account) {
    return std::make_shared<EmailStore>(account);
  }

  std::shared_ptr<Account> get_account() const { return account_.lock(); }

  // The capabilities each email's folders offer; none when no email has one.
  Halcyra::Task<std::optional<SupportedOperations>> get_supported_operations_async(
      IdList ids, Glib::RefPtr<Gio::Cancellable> cancellable = {});
  // The emails listed, in no particular order; none when none was.
  Halcyra::Task<std::optional<Folder::EmailList>> list_email_by_sparse_id_async(
      IdList ids, EmailField required_fields, FolderListFlags flags,
      Glib::RefPtr<Gio::Cancellable> cancellable = {});
  // Engine error NOT_FOUND "Couldn't fetch email ID %s" when no folder produced it.
  Halcyra::Task<std::shared_ptr<Email>> fetch_email_async(std::shared_ptr<EmailIdentifier> id,
                                                          EmailField required_fields, FolderListFlags flags,
                                                          Glib::RefPtr<Gio::Cancellable> cancellable = {});
  // Both say which emails were done and which not (in no folder that can do it, or every such folder
  // failed); a cancelled call raises the cancelled error.
  Halcyra::Task<Outcome> mark_email_async(IdList ids, std::shared_ptr<EmailFlags> flags_to_add,
                                          std::shared_ptr<EmailFlags> flags_to_remove,
                                          Glib::RefPtr<Gio::Cancellable> cancellable = {});
  Halcyra::Task<Outcome> copy_email_async(IdList ids, std::shared_ptr<FolderPath> destination,
                                          Glib::RefPtr<Gio::Cancellable> cancellable = {});

 private:
  using FolderMap = std::unordered_map<std::shared_ptr<FolderPath>, std::shared_ptr<Folder>,
                                       Halcyra::ValueHash<FolderPath>, Halcyra::ValueEqual<FolderPath>>;
  // Folder to the identifiers still to do there, in the order the paths were first met.
  using PendingWork = std::vector<std::pair<std::shared_ptr<FolderPath>, IdList>>;

  // The calls' bodies: static, so that no frame refers to the store.
  static Halcyra::Task<std::optional<SupportedOperations>> supported_operations_async(
      std::shared_ptr<Account> account, IdList ids, Glib::RefPtr<Gio::Cancellable> cancellable);
  static Halcyra::Task<std::optional<Folder::EmailList>> list_async(std::shared_ptr<Account> account,
                                                                   IdList ids, EmailField required_fields,
                                                                   FolderListFlags flags,
                                                                   Glib::RefPtr<Gio::Cancellable> cancellable);
  static Halcyra::Task<std::shared_ptr<Email>> fetch_async(std::shared_ptr<Account> account,
                                                           std::shared_ptr<EmailIdentifier> id,
                                                           EmailField required_fields, FolderListFlags flags,
                                                           Glib::RefPtr<Gio::Cancellable> cancellable);
  static Halcyra::Task<Outcome> mark_async(std::shared_ptr<Account> account, IdList ids,
                                           std::shared_ptr<EmailFlags> flags_to_add,
                                           std::shared_ptr<EmailFlags> flags_to_remove,
                                           Glib::RefPtr<Gio::Cancellable> cancellable);
  static Halcyra::Task<Outcome> copy_async(std::shared_ptr<Account> account, IdList ids,
                                           std::shared_ptr<FolderPath> destination,
                                           Glib::RefPtr<Gio::Cancellable> cancellable);
  // Raises NOT_AVAILABLE for an account that was gone when the call was made.
  static void check_account(const std::shared_ptr<Account>& account);
  static Halcyra::Task<FolderMap> get_folder_instances_async(Account& account, const PendingWork& work,
                                                             Glib::RefPtr<Gio::Cancellable> cancellable);
  static Halcyra::Task<Outcome> do_folder_operation_async(Account& account, AsyncFolderOperation& operation,
                                                          IdList ids, Glib::RefPtr<Gio::Cancellable> cancellable);
  static std::shared_ptr<FolderPath> next_folder_for_operation(const AsyncFolderOperation& operation,
                                                               const PendingWork& work,
                                                               const FolderMap& folders);

  std::weak_ptr<Account> account_;
};

}  // namespace Mirel::App
