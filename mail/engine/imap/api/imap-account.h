#pragma once
// The IMAP-level view of one mail account: lists the server's mailboxes (LIST or XLIST, with the
// special-use return option where offered), remembers what each listing said, creates mailboxes, reads
// STATUS counts and hands out the folder objects through which the synchronization engine works on one
// mailbox. It owns the account's session pool and keeps one pooled session, the account session, for
// its own commands; folders claim sessions of their own from the same pool.
#include <giomm/cancellable.h>
#include <sigc++/signal.h>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/connections.h"
#include "common/task.h"
#include "mail/engine/api/folder-path.h"
#include "mail/engine/common/base-object.h"
#include "mail/engine/imap/response/status-data-type.h"
#include "mail/engine/imap/transport/client-session.h"

namespace Mirel {
class AccountInformation;
class Credentials;
namespace Nonblocking {
class Mutex;
}
}  // namespace Mirel

namespace Mirel::Imap {

class ClientSessionManager;
class Command;
class Folder;
class MailboxInformation;
class MailboxSpecifier;
class ServerData;
class StatusData;
class StatusResponse;

class Account : public BaseObject, public std::enable_shared_from_this<Account> {
 public:
  static std::shared_ptr<Account> create(std::shared_ptr<AccountInformation> account_information);
  ~Account() override;
  Account(const Account&) = delete;
  Account& operator=(const Account&) = delete;

  Halcyra::Task<void> open_async(Glib::RefPtr<Gio::Cancellable> cancellable = {});
  // Never fails.
  Halcyra::Task<void> close_async(Glib::RefPtr<Gio::Cancellable> cancellable = {});

  // Seen in a listing since last reported removed; needs no open account and sends nothing.
  Halcyra::Task<bool> folder_exists_async(std::shared_ptr<FolderPath> path,
                                          Glib::RefPtr<Gio::Cancellable> cancellable = {});
  struct FetchedFolder {
    std::shared_ptr<Folder> folder;
    // A new folder object (fresh counts), not one handed out before.
    bool created = false;
  };
  // `fallback` stands in for a STATUS the server refuses.
  Halcyra::Task<FetchedFolder> fetch_folder_async(std::shared_ptr<FolderPath> path,
                                                  std::shared_ptr<StatusData> fallback = nullptr,
                                                  Glib::RefPtr<Gio::Cancellable> cancellable = {});
  Halcyra::Task<std::shared_ptr<Folder>> fetch_unrecycled_folder_async(
      std::shared_ptr<FolderPath> path, Glib::RefPtr<Gio::Cancellable> cancellable = {});
  struct Counts {
    int unseen = -1;
    int total = -1;
  };
  Halcyra::Task<Counts> fetch_counts_async(std::shared_ptr<FolderPath> path,
                                           Glib::RefPtr<Gio::Cancellable> cancellable = {});
  // The children of `parent` (the top level when null); none when the server reports none.
  Halcyra::Task<std::optional<std::vector<std::shared_ptr<Folder>>>> list_child_folders_async(
      std::shared_ptr<FolderPath> parent, Glib::RefPtr<Gio::Cancellable> cancellable = {});
  Halcyra::Task<void> create_folder_async(std::shared_ptr<FolderPath> path,
                                          Glib::RefPtr<Gio::Cancellable> cancellable = {});
  // Forgets the paths; no server command.
  void folders_removed(const std::vector<std::shared_ptr<FolderPath>>& paths);

  bool get_is_open() const { return is_open_; }
  const std::shared_ptr<ClientSessionManager>& get_session_manager() const { return session_mgr_; }
  // The name under which this server shows the INBOX (after the first claim of a session).
  const std::shared_ptr<MailboxSpecifier>& get_inbox_specifier() const { return inbox_specifier_; }
  std::string to_string() const { return name_; }

  sigc::signal<void(const std::shared_ptr<Credentials>&)>& signal_login_failed() { return login_failed_; }
  sigc::signal<void()>& signal_is_open_changed() { return is_open_changed_; }

  explicit Account(std::shared_ptr<AccountInformation> account_information);

 private:
  struct PathHash {
    size_t operator()(const std::shared_ptr<FolderPath>& p) const { return p ? p->hash() : 0; }
  };
  struct PathEqual {
    bool operator()(const std::shared_ptr<FolderPath>& a, const std::shared_ptr<FolderPath>& b) const {
      return a && b ? *a == *b : a == b;
    }
  };
  template <class T>
  using PathMap = std::unordered_map<std::shared_ptr<FolderPath>, T, PathHash, PathEqual>;
  using StatusList = std::vector<std::shared_ptr<StatusData>>;
  using InfoList = std::vector<std::shared_ptr<MailboxInformation>>;

  void set_is_open(bool open);
  void check_open() const;
  [[noreturn]] void throw_not_found(const std::shared_ptr<FolderPath>& path) const;
  Halcyra::Task<std::shared_ptr<ClientSession>> claim_session_async(
      Glib::RefPtr<Gio::Cancellable> cancellable);
  Halcyra::Task<void> drop_session_async(Glib::RefPtr<Gio::Cancellable> cancellable);
  static Halcyra::Task<void> drop_session_spawned(std::shared_ptr<Account> self);
  Halcyra::Task<void> determine_xlist_inbox(std::shared_ptr<ClientSession> session,
                                            Glib::RefPtr<Gio::Cancellable> cancellable);
  Halcyra::Task<ClientSession::CompletionMap> send_multiple_async(std::vector<std::shared_ptr<Command>> cmds,
                                                                  InfoList* list_results,
                                                                  StatusList* status_results,
                                                                  Glib::RefPtr<Gio::Cancellable> cancellable);
  Halcyra::Task<std::shared_ptr<StatusResponse>> send_command_async(
      std::shared_ptr<Command> cmd, InfoList* list_results, StatusList* status_results,
      Glib::RefPtr<Gio::Cancellable> cancellable);
  Halcyra::Task<std::shared_ptr<StatusData>> fetch_status_async(std::shared_ptr<FolderPath> path,
                                                                std::vector<StatusDataType> items,
                                                                Glib::RefPtr<Gio::Cancellable> cancellable);
  Halcyra::Task<InfoList> list_children_async(std::shared_ptr<FolderPath> parent,
                                              Glib::RefPtr<Gio::Cancellable> cancellable);
  std::shared_ptr<MailboxInformation> find_info(const std::shared_ptr<FolderPath>& path) const;
  std::shared_ptr<Folder> make_folder(const std::shared_ptr<FolderPath>& path, const StatusData* status,
                                      const std::shared_ptr<MailboxInformation>& info) const;

  void on_list_data(const std::shared_ptr<MailboxInformation>& info);
  void on_status_data(const std::shared_ptr<StatusData>& status);
  void on_server_data_received(const std::shared_ptr<ServerData>& data);
  void on_disconnected(ClientSession::DisconnectReason reason);

  bool is_open_ = false;
  std::string name_;
  std::shared_ptr<AccountInformation> account_information_;
  std::shared_ptr<ClientSessionManager> session_mgr_;
  std::shared_ptr<ClientSession> account_session_;
  Halcyra::Connections session_connections_;
  Halcyra::ScopedConnection login_failed_connection_;
  std::shared_ptr<Nonblocking::Mutex> session_mutex_;
  std::shared_ptr<Nonblocking::Mutex> cmd_mutex_;
  PathMap<std::shared_ptr<MailboxInformation>> folder_info_;
  PathMap<std::shared_ptr<Folder>> folders_;
  InfoList* list_collector_ = nullptr;
  StatusList* status_collector_ = nullptr;
  std::vector<std::shared_ptr<ServerData>>* server_data_collector_ = nullptr;
  std::shared_ptr<MailboxSpecifier> inbox_specifier_;

  sigc::signal<void(const std::shared_ptr<Credentials>&)> login_failed_;
  sigc::signal<void()> is_open_changed_;
};

}  // namespace Mirel::Imap
