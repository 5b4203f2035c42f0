#pragma once
// The local store of one account: owns the account's database while open, keeps the folder rows
// (paths to row ids and back, rows cloned from the server's folders, their counts and UID values),
// hands out one local folder object per path from a cache kept until the close, and carries
// unread changes from one folder to the other folders holding the same message.
#include <giomm/cancellable.h>
#include <giomm/file.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/connections.h"
#include "common/task.h"
#include "mail/engine/api/email-field.h"
#include "mail/engine/api/folder-path.h"
#include "mail/engine/common/base-object.h"
#include "mail/engine/imap-db/folder.h"
#include "mail/engine/imap-db/search/search-store.h"
#include "mail/engine/util/abstract-message-data.h"

namespace Mirel {
class AccountInformation;
class Contact;
class ContactStore;
class Email;
class EmailFlags;
class IntervalProgressMonitor;
class SimpleProgressMonitor;
namespace Imap {
class Folder;
class FolderProperties;
}  // namespace Imap
namespace RFC822 {
class MessageID;
}
}  // namespace Mirel

namespace Mirel::ImapDB {

class Database;

class Account : public BaseObject, public SearchStore, public std::enable_shared_from_this<Account> {
 public:
  struct PathHash {
    size_t operator()(const std::shared_ptr<FolderPath>& p) const { return p ? p->hash() : 0; }
  };
  struct PathEqual {
    bool operator()(const std::shared_ptr<FolderPath>& a, const std::shared_ptr<FolderPath>& b) const {
      return a && b ? *a == *b : a == b;
    }
  };
  struct PathLess {
    bool operator()(const std::shared_ptr<FolderPath>& a, const std::shared_ptr<FolderPath>& b) const {
      return a->compare_to(*b) < 0;
    }
  };
  using PathSet = std::set<std::shared_ptr<FolderPath>, PathLess>;
  using FolderList = std::vector<std::shared_ptr<Folder>>;

  // The contact store is the account's (its folders harvest into it); without one the store makes
  // its own, which writes contact flags back through it.
  static std::shared_ptr<Account> create(std::shared_ptr<AccountInformation> account_information,
                                         std::shared_ptr<ContactStore> contact_store = {});
  Account(std::shared_ptr<AccountInformation> account_information,
          std::shared_ptr<ContactStore> contact_store);
  ~Account() override;

  // Opens (creating and upgrading) "mirel.db" in `user_data_dir` and removes top-level INBOX rows
  // other than the exact "INBOX". ALREADY_OPEN of the engine's errors while open. Once open, the
  // index filling starts populate_delay_sec(ordinal) seconds later; a close does not stop that timer
  // (a job it starts on a closed store ends at once) but ends a running job.
  Halcyra::Task<void> open_async(Glib::RefPtr<Gio::File> user_data_dir, Glib::RefPtr<Gio::File> schema_dir,
                                 Glib::RefPtr<Gio::Cancellable> cancellable = {});
  Halcyra::Task<void> close_async(Glib::RefPtr<Gio::Cancellable> cancellable = {});
  bool is_open() const { return db_ != nullptr; }

  // Adds the row of a server folder (and of missing ancestors) with its properties.
  Halcyra::Task<void> clone_folder_async(std::shared_ptr<Imap::Folder> imap_folder,
                                         Glib::RefPtr<Gio::Cancellable> cancellable = {});
  // Removes the folder's row and locations, and forgets its cached folder; a folder with children or
  // without a row is left alone.
  Halcyra::Task<void> delete_folder_async(std::shared_ptr<FolderPath> path,
                                          Glib::RefPtr<Gio::Cancellable> cancellable = {});
  // The children of `parent` (the top level when none); NOT_FOUND when there are none.
  Halcyra::Task<FolderList> list_folders_async(std::shared_ptr<FolderPath> parent,
                                               Glib::RefPtr<Gio::Cancellable> cancellable = {});
  Halcyra::Task<bool> folder_exists_async(std::shared_ptr<FolderPath> path,
                                          Glib::RefPtr<Gio::Cancellable> cancellable = {});
  // The cached folder at once, else from its row; NOT_FOUND without one.
  Halcyra::Task<std::shared_ptr<Folder>> fetch_folder_async(std::shared_ptr<FolderPath> path,
                                                            Glib::RefPtr<Gio::Cancellable> cancellable = {});
  // Stores a STATUS result; with `respect_marked_for_remove` the cached folder's counts leave out the
  // messages whose removal is pending. With `keep_unseen` the server's unseen count is not taken: it
  // may predate what the user did to the folder's mail.
  Halcyra::Task<void> update_folder_status_async(std::shared_ptr<Imap::Folder> imap_folder,
                                                 bool update_uid_info, bool respect_marked_for_remove,
                                                 bool keep_unseen = false,
                                                 Glib::RefPtr<Gio::Cancellable> cancellable = {});
  Halcyra::Task<void> update_folder_select_examine_async(std::shared_ptr<Imap::Folder> imap_folder,
                                                         bool keep_unseen = false,
                                                         Glib::RefPtr<Gio::Cancellable> cancellable = {});

  // ---- Lookups across the account's folders (account-lookups.cpp)

  // Emails by identity, each with the folders holding it; a null path stands for no folder.
  using EmailPaths = std::multimap<std::shared_ptr<Email>, std::shared_ptr<FolderPath>>;
  using IdPaths =
      std::unordered_multimap<std::shared_ptr<Mirel::EmailIdentifier>, std::shared_ptr<FolderPath>,
                              Mirel::EmailIdentifier::Hash, Mirel::EmailIdentifier::Equal>;
  using PathList = std::vector<std::shared_ptr<FolderPath>>;

  // The stored messages carrying `message_id` or answering it by their In-Reply-To, with the folders
  // holding each (removal-marked locations counted). An email in a blacklisted folder is left out
  // (a null entry of `folder_blacklist` stands for no folder), and so is one carrying any flag of
  // `flag_blacklist`; without `partial_ok`, rows lacking a requested group are skipped. None when
  // nothing qualifies.
  Halcyra::Task<std::optional<EmailPaths>> search_message_id_async(
      std::shared_ptr<RFC822::MessageID> message_id, EmailField requested_fields, bool partial_ok,
      std::optional<PathList> folder_blacklist, std::shared_ptr<EmailFlags> flag_blacklist,
      Glib::RefPtr<Gio::Cancellable> cancellable = {});
  // The searches of search_message_id_async for several Message-IDs, read in one transaction: each
  // Message-ID that found anything to its emails. A row found under several Message-IDs is one email
  // object in all their answers. Rows of `leave_out` (emails the caller holds) are neither read nor
  // answered.
  using MessageIDEmailPaths = std::unordered_map<std::shared_ptr<RFC822::MessageID>, EmailPaths,
                                                 MessageData::DataHash, MessageData::DataEqual>;
  Halcyra::Task<MessageIDEmailPaths> search_message_ids_async(
      std::vector<std::shared_ptr<RFC822::MessageID>> message_ids, EmailField requested_fields,
      bool partial_ok, std::optional<PathList> folder_blacklist, std::shared_ptr<EmailFlags> flag_blacklist,
      Glib::RefPtr<Gio::Cancellable> cancellable = {}, std::unordered_set<int64_t> leave_out = {});
  // MISSING_FIELDS when the row lacks a required group; the row's error when it is gone.
  Halcyra::Task<std::shared_ptr<Email>> fetch_email_async(std::shared_ptr<EmailIdentifier> id,
                                                          EmailField required_fields,
                                                          Glib::RefPtr<Gio::Cancellable> cancellable = {});
  // The folders holding each identifier's message (removal-marked locations left out), the outbox's
  // own identifiers included once the outbox is there; none when no identifier has a folder.
  Halcyra::Task<std::optional<IdPaths>> get_containing_folders_async(
      std::vector<std::shared_ptr<Mirel::EmailIdentifier>> ids,
      Glib::RefPtr<Gio::Cancellable> cancellable = {});
  Halcyra::Task<int> get_email_count_async(Glib::RefPtr<Gio::Cancellable> cancellable = {});
  // A contact without a row changes nothing.
  Halcyra::Task<void> update_contact_flags_async(std::shared_ptr<Contact> contact,
                                                 Glib::RefPtr<Gio::Cancellable> cancellable = {});
  // Reads the contact table on the calling thread and hands every contact to the contact store; a
  // row whose columns cannot be read is skipped.
  void initialize_contacts(const Glib::RefPtr<Gio::Cancellable>& cancellable = {});

  // The database file and the attachments folder of an account folder.
  static void get_imap_db_storage_locations(const Glib::RefPtr<Gio::File>& user_data_dir,
                                            Glib::RefPtr<Gio::File>& db_file,
                                            Glib::RefPtr<Gio::File>& attachments_dir);

  // ---- Inside a transaction

  // The row id of `path` (-1 for the empty path); false when a row is missing and `create` is off,
  // or the rows loop.
  static bool do_fetch_folder_id(Db::Connection& cx, const FolderPath& path, bool create, int64_t& id,
                                 const Glib::RefPtr<Gio::Cancellable>& cancellable);
  // -1 for a top-level path; missing ancestors are created.
  static bool do_fetch_parent_id(Db::Connection& cx, const FolderPath& path, int64_t& id,
                                 const Glib::RefPtr<Gio::Cancellable>& cancellable);
  // None for a missing row or a parent chain that loops.
  static std::shared_ptr<FolderPath> do_find_folder_path(Db::Connection& cx, int64_t folder_id,
                                                         const Glib::RefPtr<Gio::Cancellable>& cancellable);
  // Folder rows' paths already read in one transaction, so a loop over many emails reads each once.
  using FolderPathCache = std::unordered_map<int64_t, std::shared_ptr<FolderPath>>;
  // The paths of these folders, each read once per cache.
  static PathSet do_find_folder_paths(Db::Connection& cx, const std::vector<int64_t>& folder_ids,
                                      const Glib::RefPtr<Gio::Cancellable>& cancellable,
                                      FolderPathCache* cache = nullptr);
  static std::optional<PathSet> do_find_email_folders(Db::Connection& cx, int64_t message_id,
                                                      bool include_removed,
                                                      const Glib::RefPtr<Gio::Cancellable>& cancellable,
                                                      FolderPathCache* cache = nullptr);
  static void do_delete_folder(Db::Connection& cx, int64_t folder_id,
                               const Glib::RefPtr<Gio::Cancellable>& cancellable);
  static bool do_has_children(Db::Connection& cx, int64_t folder_id,
                              const Glib::RefPtr<Gio::Cancellable>& cancellable);
  // The root folders named as the INBOX but not in its canonical form.
  static std::vector<std::pair<int64_t, std::string>> find_duplicate_inboxes(
      Db::Connection& cx, const Glib::RefPtr<Gio::Cancellable>& cancellable);
  // Every readable row of the contact table; a row whose columns cannot be read is skipped.
  static std::vector<std::shared_ptr<Contact>> read_contacts(Db::Connection& cx,
                                                             const Glib::RefPtr<Gio::Cancellable>& cancellable);

  const std::shared_ptr<Database>& get_db() const { return db_; }
  const std::shared_ptr<ContactStore>& get_contact_store() const { return contact_store_; }
  const std::shared_ptr<SimpleProgressMonitor>& get_upgrade_monitor() const { return upgrade_monitor_; }
  const std::shared_ptr<SimpleProgressMonitor>& get_vacuum_monitor() const { return vacuum_monitor_; }
  const std::shared_ptr<SimpleProgressMonitor>& get_sending_monitor() const { return sending_monitor_; }
  std::string to_string() const { return name_; }

  // The store is the account's full-text search store; some seconds after each open it fills in the
  // search rows that messages lack.
  std::shared_ptr<Database> get_search_db() const override { return db_; }
  std::string get_search_label() const override { return name_; }
  std::string get_search_account_email() const override;
  std::shared_ptr<IntervalProgressMonitor> get_search_index_monitor() const override {
    return search_index_monitor_;
  }

  // The cached folder of `path`, or none.
  std::shared_ptr<Folder> get_local_folder(const std::shared_ptr<FolderPath>& path);
  // Completes when every unread change handed on so far has been stored (for tests and close).
  Halcyra::Task<void> wait_for_unread_updates();
  // Completes when no index filling is armed or running (for tests).
  Halcyra::Task<void> wait_for_search_population();

 private:
  using FolderCache =
      std::unordered_map<std::shared_ptr<FolderPath>, std::shared_ptr<Folder>, PathHash, PathEqual>;

  void check_open() const;
  std::shared_ptr<Folder> create_local_folder(const std::shared_ptr<FolderPath>& path, int64_t folder_id,
                                              std::shared_ptr<Imap::FolderProperties> properties);
  void on_unread_updated(const std::shared_ptr<Folder>& source, const Folder::UnreadMap& map);
  static Halcyra::Task<void> update_unread_async(std::shared_ptr<Account> self,
                                                 std::shared_ptr<Folder> source, Folder::UnreadMap map);
  void schedule_search_population();
  static Halcyra::Task<void> populate_search_table_spawned(std::shared_ptr<Account> self,
                                                           Glib::RefPtr<Gio::Cancellable> cancellable);

  std::shared_ptr<AccountInformation> account_information_;
  std::string name_;
  std::shared_ptr<Database> db_;
  std::shared_ptr<ContactStore> contact_store_;
  std::shared_ptr<IntervalProgressMonitor> search_index_monitor_;
  std::shared_ptr<SimpleProgressMonitor> upgrade_monitor_;
  std::shared_ptr<SimpleProgressMonitor> vacuum_monitor_;
  std::shared_ptr<SimpleProgressMonitor> sending_monitor_;
  Glib::RefPtr<Gio::Cancellable> background_cancellable_;
  FolderCache folder_refs_;
  Halcyra::Connections folder_connections_;
  // This account's hold on its store file, which no other account of the process may open meanwhile.
  std::shared_ptr<void> store_hold_;
  int unread_updates_running_ = 0;
  int populate_timers_pending_ = 0;
  int populate_jobs_running_ = 0;
};

}  // namespace Mirel::ImapDB
