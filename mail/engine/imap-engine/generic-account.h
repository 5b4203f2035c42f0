#pragma once
// The engine's account for IMAP servers: joins the account's local store and its IMAP-level account,
// both handed over ready-made, and owns the account's folder objects, one per server folder, built on
// demand and kept by path. Abstract: each provider's account builds its own folder classes.
#include <giomm/cancellable.h>
#include <giomm/file.h>

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/connections.h"
#include "common/task.h"
#include "mail/engine/api/account.h"
#include "mail/engine/imap-db/account.h"
#include "mail/engine/imap-engine/replay-journal.h"

namespace Mirel::Imap {
class Account;
class Folder;
}  // namespace Mirel::Imap

namespace Mirel {
class SearchFolder;
}
namespace Mirel::Scheduler {
class Scheduled;
}
namespace Mirel::Nonblocking {
class Mutex;
}
namespace Mirel::Smtp {
class OutboxFolder;
}

namespace Mirel::ImapEngine {

class MinimalFolder;

class GenericAccount : public Mirel::Account {
 public:
  using FolderMap = std::unordered_map<std::shared_ptr<FolderPath>, std::shared_ptr<MinimalFolder>,
                                       ImapDB::Account::PathHash, ImapDB::Account::PathEqual>;
  using LocalOnlyMap = std::unordered_map<std::shared_ptr<FolderPath>, std::shared_ptr<Folder>,
                                          ImapDB::Account::PathHash, ImapDB::Account::PathEqual>;
  using RowList = std::vector<std::shared_ptr<ImapDB::Folder>>;
  using MinimalFolderList = std::vector<std::shared_ptr<MinimalFolder>>;

  ~GenericAccount() override;

  // Set by the account's background synchronizer while it brings mail in.
  using Account::set_is_downloading;

  // ALREADY_OPEN when open. A local store that cannot be opened raises DATABASE_DAMAGED,
  // DATABASE_NOT_ACCESSIBLE or DATABASE_TOO_NEW and the server is never contacted; every failure
  // leaves both halves closed.
  Halcyra::Task<void> open_async(Glib::RefPtr<Gio::Cancellable> cancellable = {}) override;
  // Both halves are always closed, then "closed" is emitted; the local store's error wins over the
  // server side's.
  Halcyra::Task<void> close_async(Glib::RefPtr<Gio::Cancellable> cancellable = {}) override;
  bool is_open() const override { return opened_; }
  // Deletes the local data of a closed account; ALREADY_OPEN while open.
  Halcyra::Task<void> rebuild_async(Glib::RefPtr<Gio::Cancellable> cancellable = {}) override;
  FolderList list_matching_folders(const std::shared_ptr<FolderPath>& parent) const override;
  FolderList list_folders() const override;
  std::shared_ptr<ContactStore> get_contact_store() const override;
  Halcyra::Task<bool> folder_exists_async(std::shared_ptr<FolderPath> path,
                                          Glib::RefPtr<Gio::Cancellable> cancellable = {}) override;
  // The folder of `path`, stored locally (with its missing ancestors) from the server when needed.
  Halcyra::Task<std::shared_ptr<Folder>> fetch_folder_async(
      std::shared_ptr<FolderPath> path, Glib::RefPtr<Gio::Cancellable> cancellable = {}) override;
  // A new IMAP-level folder of its own for `path`; NOT_FOUND for a local-only path.
  Halcyra::Task<std::shared_ptr<Imap::Folder>> fetch_detached_folder_async(
      std::shared_ptr<FolderPath> path, Glib::RefPtr<Gio::Cancellable> cancellable = {});

  // The drafts, sent, spam, trash or archive folder, found, remembered or created; INVALID_ARGUMENT
  // for any other type.
  Halcyra::Task<std::shared_ptr<Folder>> get_required_special_folder_async(
      SpecialFolderType type, Glib::RefPtr<Gio::Cancellable> cancellable = {}) override;
  Halcyra::Task<void> send_email_async(std::shared_ptr<ComposedEmail> composed,
                                       Glib::RefPtr<Gio::Cancellable> cancellable = {}) override;
  Halcyra::Task<std::optional<EmailPaths>> local_search_message_id_async(
      std::shared_ptr<RFC822::MessageID> message_id, EmailField requested_fields, bool partial_ok,
      std::optional<PathList> folder_blacklist, std::shared_ptr<EmailFlags> flag_blacklist,
      Glib::RefPtr<Gio::Cancellable> cancellable = {}) override;
  Halcyra::Task<MessageIDEmailPaths> local_search_message_ids_async(
      std::vector<std::shared_ptr<RFC822::MessageID>> message_ids, EmailField requested_fields,
      bool partial_ok, std::optional<PathList> folder_blacklist, std::shared_ptr<EmailFlags> flag_blacklist,
      Glib::RefPtr<Gio::Cancellable> cancellable = {}, IdList leave_out = {}) override;
  Halcyra::Task<std::shared_ptr<Email>> local_fetch_email_async(
      std::shared_ptr<EmailIdentifier> id, EmailField required_fields,
      Glib::RefPtr<Gio::Cancellable> cancellable = {}) override;
  std::shared_ptr<SearchQuery> open_search(const std::string& query, SearchQueryStrategy strategy) override;
  Halcyra::Task<std::optional<IdList>> local_search_async(
      std::shared_ptr<SearchQuery> query, int limit, int offset, std::optional<PathList> folder_blacklist,
      std::optional<IdList> search_ids, Glib::RefPtr<Gio::Cancellable> cancellable = {}) override;
  Halcyra::Task<std::optional<std::vector<std::string>>> get_search_matches_async(
      std::shared_ptr<SearchQuery> query, IdList ids,
      Glib::RefPtr<Gio::Cancellable> cancellable = {}) override;
  Halcyra::Task<std::optional<IdPaths>> get_containing_folders_async(
      IdList ids, Glib::RefPtr<Gio::Cancellable> cancellable = {}) override;

  // NOT_OPEN "Account %s not opened" while closed.
  void check_open() const;
  // The folder objects of these rows: those already built as met, then the new ones, which are
  // announced available.
  MinimalFolderList build_folders(const RowList& rows);
  std::shared_ptr<MinimalFolder> build_folder(const std::shared_ptr<ImapDB::Folder>& row);

  // The candidate names of each special folder type, from the translations, in order.
  using SearchNames = std::map<SpecialFolderType, std::vector<std::string>>;
  static SearchNames get_mailbox_search_names();
  Halcyra::Task<std::shared_ptr<MinimalFolder>> ensure_special_folder_async(
      SpecialFolderType type, Glib::RefPtr<Gio::Cancellable> cancellable = {});
  // Drafts, sent, spam, trash and archive in turn; the first failure ends it.
  Halcyra::Task<void> ensure_special_folders_async(Glib::RefPtr<Gio::Cancellable> cancellable = {});

  // Reads the folder's unseen count from the server into the local store now. The count a new folder's
  // row takes from STATUS already holds the mail that is then stored under it (a folder renamed on the
  // server comes back this way), so after storing a folder's mail the server's count is the one to keep.
  Halcyra::Task<void> update_unseen_async(std::shared_ptr<Folder> folder,
                                          Glib::RefPtr<Gio::Cancellable> cancellable = {});

  // Changes to the flags of the folder at `path` so far: a count asked of the server while this stood
  // at some value is taken only if it still does and the server has all of them.
  uint64_t get_flag_changes(const std::shared_ptr<FolderPath>& path) const;
  // Whether the server's unseen count for `folder`, asked for when its flag changes stood at
  // `asked_at`, may predate what the user did to its mail.
  bool is_server_unseen_stale(const std::shared_ptr<Folder>& folder, uint64_t asked_at) const;

  // How long after the last change of a burst a folder's unseen count is read from the server (1 s).
  unsigned get_unseen_update_delay_msec() const { return unseen_update_delay_msec_; }
  void set_unseen_update_delay_msec(unsigned msec) { unseen_update_delay_msec_ = msec; }

  // The pause between the end of one folder refresh and the next (120 s).
  unsigned get_folder_refresh_interval_msec() const { return folder_refresh_interval_msec_; }
  void set_folder_refresh_interval_msec(unsigned msec) { folder_refresh_interval_msec_ = msec; }
  // Emitted when a folder refresh has ended, whatever its outcome.
  sigc::signal<void()>& signal_folder_refresh_completed() { return folder_refresh_completed_; }

  // The outbox while the account is open, else none.
  const std::shared_ptr<Smtp::OutboxFolder>& get_outbox() const { return outbox_; }
  // The search results folder while the account is open, else none.
  const std::shared_ptr<Mirel::SearchFolder>& get_search_folder() const { return search_folder_; }
  const std::shared_ptr<Imap::Account>& get_remote() const { return remote_; }
  const std::shared_ptr<ImapDB::Account>& get_local() const { return local_; }
  // The journal of the folders' unconfirmed operations, "replay-journal" beside the store; none until
  // the first open.
  const std::shared_ptr<ReplayJournal>& get_replay_journal() const { return journal_; }
  // Replays on the server, in order, each journal entry that no operation of this run owns and whose
  // folder nobody holds open, dropping it once the server has it or refused it; stops at the first
  // connection failure. Runs after every folder refresh and whenever a new session shows the server
  // reachable, while such entries are left. Never raises.
  Halcyra::Task<void> replay_journal_async(Glib::RefPtr<Gio::Cancellable> cancellable = {});
  // The journal entries of `folder` that no operation of this run owns, replayed in order on `remote`,
  // its server side just selected, before anything else is sent there. A lost connection is raised and
  // leaves the entries for the next time the folder comes up.
  Halcyra::Task<void> replay_folder_journal_async(std::shared_ptr<MinimalFolder> folder,
                                                  std::shared_ptr<Imap::Folder> remote,
                                                  Glib::RefPtr<Gio::Cancellable> cancellable = {});
  // Where the store's upgrade scripts are read from: the engine's resource folder's "sql" by default.
  void set_schema_dir(Glib::RefPtr<Gio::File> dir) { schema_dir_ = std::move(dir); }

 protected:
  GenericAccount(std::string name, std::shared_ptr<AccountInformation> information, bool can_support_archive,
                 std::shared_ptr<Imap::Account> remote, std::shared_ptr<ImapDB::Account> local);
  // Connects to the two halves; run by the provider accounts' create() once the object is shared.
  void init();

  virtual std::shared_ptr<MinimalFolder> new_folder(std::shared_ptr<FolderPath> path,
                                                    std::shared_ptr<Imap::Account> remote,
                                                    std::shared_ptr<ImapDB::Account> local,
                                                    std::shared_ptr<ImapDB::Folder> local_folder) = 0;
  // The account's search results folder, made at each open: the local store's by default.
  virtual std::shared_ptr<Mirel::SearchFolder> new_search_folder();

  void notify_folders_available_unavailable(const std::optional<FolderList>& available,
                                            const std::optional<FolderList>& unavailable) override;
  // Each also schedules the folder's unseen-count refresh.
  void notify_email_appended(const std::shared_ptr<Folder>& folder, const IdList& ids) override;
  void notify_email_inserted(const std::shared_ptr<Folder>& folder, const IdList& ids) override;
  void notify_email_removed(const std::shared_ptr<Folder>& folder, const IdList& ids) override;
  void notify_email_flags_changed(const std::shared_ptr<Folder>& folder, const FlagMap& flag_map) override;

 private:
  // ---- The outbox (generic-account-send.cpp): made over the open local store, stopped at close.
  void open_outbox();
  // Completes once the postman has ended, so the store can close under it.
  Halcyra::Task<void> close_outbox_async();

  // ---- The search folder (generic-account-local.cpp): made at open beside the outbox.
  void open_search_folder();

  // ---- Unseen counts (generic-account-unseen.cpp)
  void reschedule_unseen_update(const std::shared_ptr<Folder>& folder);
  static Halcyra::Task<void> refresh_unseen_spawned(std::shared_ptr<GenericAccount> self,
                                                    std::shared_ptr<Folder> folder);
  Halcyra::Task<void> refresh_unseen_async(std::shared_ptr<Folder> folder,
                                           Glib::RefPtr<Gio::Cancellable> cancellable);

  // ---- Folder refresh (generic-account-refresh.cpp)
  using ExistingMap = std::unordered_map<std::shared_ptr<FolderPath>, std::shared_ptr<Folder>,
                                         ImapDB::Account::PathHash, ImapDB::Account::PathEqual>;
  using LocalTree = std::vector<std::shared_ptr<ImapDB::Folder>>;
  using RemoteTree = std::vector<std::shared_ptr<Imap::Folder>>;
  void reschedule_folder_refresh(bool immediate);
  void cancel_folder_refresh();
  static Halcyra::Task<void> refresh_folders_spawned(std::shared_ptr<GenericAccount> self);
  Halcyra::Task<void> enumerate_folders_async(Glib::RefPtr<Gio::Cancellable> cancellable);
  Halcyra::Task<LocalTree> enumerate_local_folders_async(std::shared_ptr<FolderPath> parent,
                                                         Glib::RefPtr<Gio::Cancellable> cancellable);
  Halcyra::Task<RemoteTree> enumerate_remote_folders_async(std::shared_ptr<FolderPath> parent, bool& suspect,
                                                           Glib::RefPtr<Gio::Cancellable> cancellable);
  using FlagChanges = std::unordered_map<std::shared_ptr<FolderPath>, uint64_t, ImapDB::Account::PathHash,
                                         ImapDB::Account::PathEqual>;
  Halcyra::Task<void> update_folders_async(ExistingMap existing, RemoteTree remote, bool remote_suspect,
                                           FlagChanges asked_at, Glib::RefPtr<Gio::Cancellable> cancellable);

  Halcyra::Task<void> internal_open_async(Glib::RefPtr<Gio::Cancellable> cancellable);
  void on_login_failed();
  static Halcyra::Task<void> do_login_failed_async(std::shared_ptr<GenericAccount> self);
  [[noreturn]] void raise_unsupported(const char* what) const;

  // ---- The replay journal (generic-account-journal.cpp)
  std::shared_ptr<MinimalFolder> find_folder_by_names(const std::vector<std::string>& names) const;
  // One entry on `remote` (the folder's selected server side); settled unless the connection is lost
  // (raised). The rows a removal or move took from the folder leave its store once the server has it.
  Halcyra::Task<void> replay_entry_on_async(std::shared_ptr<MinimalFolder> folder, ReplayJournal::Entry entry,
                                            std::shared_ptr<Imap::Folder> remote,
                                            Glib::RefPtr<Gio::Cancellable> cancellable);
  void on_session_created();
  static Halcyra::Task<void> replay_journal_spawned(std::shared_ptr<GenericAccount> self);

  std::shared_ptr<Imap::Account> remote_;
  std::shared_ptr<ImapDB::Account> local_;
  std::shared_ptr<ReplayJournal> journal_;
  bool journal_replaying_ = false;
  // A folder refresh of this open has reached the server: every folder is built.
  bool folders_known_ = false;
  // Held while an entry is replayed, by the account or by a folder: none is replayed twice.
  std::shared_ptr<Nonblocking::Mutex> journal_lock_;
  bool opened_ = false;
  FolderMap server_folders_;
  LocalOnlyMap local_only_folders_;
  bool credentials_prompt_running_ = false;
  Glib::RefPtr<Gio::File> schema_dir_;
  Halcyra::Connections connections_;
  std::shared_ptr<Scheduler::Scheduled> folder_refresh_timer_;
  bool folder_refresh_running_ = false;
  // The server's certificate was accepted while a refresh ran, whose list may have failed on it.
  bool folder_refresh_again_ = false;
  unsigned folder_refresh_interval_msec_ = 120000;
  sigc::signal<void()> folder_refresh_completed_;
  std::unordered_map<std::shared_ptr<FolderPath>, std::shared_ptr<Scheduler::Scheduled>,
                     ImapDB::Account::PathHash, ImapDB::Account::PathEqual>
      unseen_timers_;
  FlagChanges flag_changes_;
  // By identity: the folders whose count refresh runs.
  std::unordered_set<const Folder*> unseen_refreshing_;
  unsigned unseen_update_delay_msec_ = 1000;
  std::shared_ptr<Smtp::OutboxFolder> outbox_;
  Halcyra::Connections outbox_connections_;
  std::shared_ptr<Mirel::SearchFolder> search_folder_;
  // Per relayed folder, its five email signals.
  std::unordered_map<Folder*, std::unique_ptr<Halcyra::Connections>> relays_;
};

}  // namespace Mirel::ImapEngine
