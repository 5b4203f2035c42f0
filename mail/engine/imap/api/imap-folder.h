#pragma once
// One mailbox on the server as the IMAP layer offers it to the synchronization engine. Opening claims
// a session of the account's pool, SELECTs the mailbox and keeps the session until close; meanwhile the
// folder follows the session's untagged data (EXISTS, EXPUNGE, RECENT, FETCH, SEARCH, response codes),
// keeps its properties current and announces growth, removals and the loss of the connection. The
// email operations (list, fetch, mark, copy, remove, append, search) each send one batch of commands
// on that session; a failure names the operation and the folder, and leaves the folder usable (a
// folder whose connection dropped is closed and opened again).
#include <giomm/cancellable.h>
#include <glibmm/datetime.h>
#include <sigc++/signal.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/connections.h"
#include "common/task.h"
#include "mail/engine/api/email-field.h"
#include "mail/engine/common/base-object.h"
#include "mail/engine/imap/message/uid.h"
#include "mail/engine/imap/transport/client-session.h"
#include "mail/engine/util/trillian.h"

namespace Mirel {
class Email;
class EmailFlags;
class FolderPath;
namespace RFC822 {
class Message;
}
namespace ImapDB {
class EmailIdentifier;
}
namespace Nonblocking {
class Mutex;
}
namespace Memory {
class Buffer;
}
}  // namespace Mirel

namespace Mirel::Imap {

class ClientSessionManager;
class FetchBodyDataSpecifier;
class FetchedData;
class FolderProperties;
class MailboxInformation;
class MessageFlags;
class MessageSet;
class ResponseCode;
class SearchCriteria;
class SequenceNumber;
class StatusData;
class StatusResponse;

// "mirel_imap_folder_error-quark": RETRY 0 is raised and consumed inside the email listing.
GQuark folder_error_quark();
enum class FolderError { RETRY = 0 };

class Folder : public BaseObject, public std::enable_shared_from_this<Folder> {
 public:
  struct UIDLess {
    bool operator()(const std::shared_ptr<UID>& a, const std::shared_ptr<UID>& b) const {
      return a->get_value() < b->get_value();
    }
  };
  using UIDSet = std::set<std::shared_ptr<UID>, UIDLess>;
  using UIDMap = std::map<std::shared_ptr<UID>, std::shared_ptr<UID>, UIDLess>;
  using PositionMap = std::map<std::shared_ptr<UID>, std::shared_ptr<SequenceNumber>, UIDLess>;

  // A selectable mailbox with its STATUS data, and one that cannot be selected.
  static std::shared_ptr<Folder> create(std::shared_ptr<FolderPath> path,
                                        std::shared_ptr<ClientSessionManager> session_mgr,
                                        const StatusData& status, std::shared_ptr<MailboxInformation> info);
  static std::shared_ptr<Folder> create_unselectable(std::shared_ptr<FolderPath> path,
                                                     std::shared_ptr<ClientSessionManager> session_mgr,
                                                     std::shared_ptr<MailboxInformation> info);
  ~Folder() override;
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  Halcyra::Task<void> open_async(Glib::RefPtr<Gio::Cancellable> cancellable = {});
  // Never fails.
  Halcyra::Task<void> close_async(Glib::RefPtr<Gio::Cancellable> cancellable = {});

  // The UIDs in `msg_set`; none when there are none.
  Halcyra::Task<std::optional<UIDSet>> list_uids_async(std::shared_ptr<MessageSet> msg_set,
                                                       Glib::RefPtr<Gio::Cancellable> cancellable = {});
  // Emails holding at least `fields`, in no particular order; empty when nothing came back or nothing
  // could be converted. The conversion runs on the shared worker pool. `answer_bound`, from the sizes
  // the server gave for the messages asked (FetchCommand::answer_bound_for), is the most one response
  // may hold; more is refused with the connection.
  Halcyra::Task<std::vector<std::shared_ptr<Email>>> list_email_async(
      std::shared_ptr<MessageSet> msg_set, EmailField fields, Glib::RefPtr<Gio::Cancellable> cancellable = {},
      std::optional<uint64_t> answer_bound = std::nullopt);
  Halcyra::Task<std::optional<PositionMap>> uid_to_position_async(
      std::shared_ptr<MessageSet> msg_set, Glib::RefPtr<Gio::Cancellable> cancellable = {});
  Halcyra::Task<void> mark_email_async(std::vector<std::shared_ptr<MessageSet>> msg_sets,
                                       std::shared_ptr<Mirel::EmailFlags> flags_to_add,
                                       std::shared_ptr<Mirel::EmailFlags> flags_to_remove,
                                       Glib::RefPtr<Gio::Cancellable> cancellable = {});
  // Source UID to destination UID from COPYUID, for UID sets; none without it.
  Halcyra::Task<std::optional<UIDMap>> copy_email_async(std::shared_ptr<MessageSet> msg_set,
                                                        std::shared_ptr<FolderPath> destination,
                                                        Glib::RefPtr<Gio::Cancellable> cancellable = {});
  // UID MOVE (RFC 6851), for a server that offers MOVE (`supports_move`): source UID to destination UID
  // from COPYUID; none without it.
  Halcyra::Task<std::optional<UIDMap>> move_email_async(std::shared_ptr<MessageSet> msg_set,
                                                        std::shared_ptr<FolderPath> destination,
                                                        Glib::RefPtr<Gio::Cancellable> cancellable = {});
  bool supports_move() const;
  // CONDSTORE (RFC 7162) on the session, and the mailbox's HIGHESTMODSEQ from its selection (0 when the
  // server gave none, or NOMODSEQ).
  bool supports_condstore() const;
  uint64_t get_highest_modseq() const { return highest_modseq_; }
  // The UID and FLAGS of every message whose flags changed after mod-sequence `modseq` (UID FETCH 1:*
  // with CHANGEDSINCE), for a server with CONDSTORE; else of every message in `msg_set`.
  using FlagsList = std::vector<std::pair<std::shared_ptr<UID>, std::shared_ptr<MessageFlags>>>;
  Halcyra::Task<FlagsList> list_flags_async(std::shared_ptr<MessageSet> msg_set, uint64_t modseq,
                                            Glib::RefPtr<Gio::Cancellable> cancellable = {});
  // Expunges exactly these messages: UID EXPUNGE where the server has UIDPLUS. Without it a plain
  // EXPUNGE would also remove every other message marked \Deleted (by another client), so the removal
  // is refused with NOT_SUPPORTED while any such message is there, before anything is changed.
  Halcyra::Task<void> remove_email_async(std::vector<std::shared_ptr<MessageSet>> msg_sets,
                                         Glib::RefPtr<Gio::Cancellable> cancellable = {});
  // APPENDs the message (with \Seen when no flags are given). The new message's identifier from
  // APPENDUID, or null when the server reports none or one that cannot be read: the message was
  // appended all the same, so that is never an error (a retry would duplicate it).
  Halcyra::Task<std::shared_ptr<ImapDB::EmailIdentifier>> create_email_async(
      std::shared_ptr<RFC822::Message> message, std::shared_ptr<Mirel::EmailFlags> flags,
      std::optional<Glib::DateTime> date_received);
  // The same for a message's bytes as they go on the wire.
  Halcyra::Task<std::shared_ptr<ImapDB::EmailIdentifier>> create_email_async(
      std::shared_ptr<const Memory::Buffer> bytes, std::shared_ptr<Mirel::EmailFlags> flags,
      std::optional<Glib::DateTime> date_received);
  // Ascending; none without hits. The criteria's keys move into the command.
  Halcyra::Task<std::optional<UIDSet>> search_async(std::shared_ptr<SearchCriteria> criteria,
                                                    Glib::RefPtr<Gio::Cancellable> cancellable = {});

  bool get_is_open() const { return is_open_; }
  const std::shared_ptr<FolderPath>& get_path() const { return path_; }
  const std::shared_ptr<FolderProperties>& get_properties() const { return properties_; }
  const std::shared_ptr<MailboxInformation>& get_info() const { return info_; }
  const std::shared_ptr<MessageFlags>& get_permanent_flags() const { return permanent_flags_; }
  Trillian get_readonly() const { return readonly_; }
  Trillian get_accepts_user_flags() const { return accepts_user_flags_; }
  bool get_imap_header_fields_hack() const { return imap_header_fields_hack_; }
  // The session held while open (for tests and diagnostics).
  const std::shared_ptr<ClientSession>& get_session() const { return session_; }

  // The path's text form.
  std::string to_string() const;

  sigc::signal<void(int)>& signal_exists() { return exists_; }
  sigc::signal<void(int)>& signal_appended() { return appended_; }
  sigc::signal<void(const std::shared_ptr<SequenceNumber>&)>& signal_expunge() { return expunge_; }
  sigc::signal<void(const std::shared_ptr<SequenceNumber>&, int)>& signal_removed() { return removed_; }
  sigc::signal<void(int)>& signal_recent() { return recent_; }
  // FLAGS the server pushed for the message at a position while none of the folder's commands ran
  // (another client changed them; RFC 3501 7.4.2), with its UID when the server sent one.
  sigc::signal<void(const std::shared_ptr<SequenceNumber>&, const std::shared_ptr<UID>&,
                    const std::shared_ptr<MessageFlags>&)>&
  signal_flags_pushed() {
    return flags_pushed_;
  }
  sigc::signal<void(ClientSession::DisconnectReason)>& signal_disconnected() { return disconnected_; }

  Folder(std::shared_ptr<FolderPath> path, std::shared_ptr<ClientSessionManager> session_mgr,
         std::shared_ptr<FolderProperties> properties, std::shared_ptr<MailboxInformation> info);

 private:
  using FetchMap = std::map<int64_t, std::shared_ptr<FetchedData>>;
  struct Batch {
    ClientSession::CompletionMap completions;
    FetchMap fetched;
    std::vector<int64_t> search;
    // A COPYUID sent in an untagged OK (as MOVE does).
    std::shared_ptr<ResponseCode> copyuid;
  };
  struct ListSpecifiers;

  void check_open() const;
  Halcyra::Task<void> release_session_async(Glib::RefPtr<Gio::Cancellable> cancellable);
  // Sends `cmds` as one batch and checks every completion; `op` names the operation in errors.
  Halcyra::Task<Batch> exec_commands_async(const char* op, std::vector<std::shared_ptr<Command>> cmds,
                                           Glib::RefPtr<Gio::Cancellable> cancellable);
  void throw_on_failed_status(const char* op, const StatusResponse& response, const Command& cmd);
  std::vector<std::shared_ptr<Command>> assemble_list_commands(const MessageSet& msg_set, EmailField fields,
                                                               ListSpecifiers& specs);
  static std::vector<std::shared_ptr<Email>> fetched_data_to_emails(const std::string& folder,
                                                                    const FetchMap& fetched,
                                                                    const ListSpecifiers& specs,
                                                                    EmailField fields);

  void on_exists(int total);
  void on_expunge(const std::shared_ptr<SequenceNumber>& position);
  void on_recent(int total);
  void on_fetch(const std::shared_ptr<FetchedData>& data);
  void on_search(const std::vector<int64_t>& numbers);
  void on_status_response(const std::shared_ptr<StatusResponse>& response);
  void on_disconnected(ClientSession::DisconnectReason reason);

  bool is_open_ = false;
  std::shared_ptr<FolderPath> path_;
  std::shared_ptr<FolderProperties> properties_;
  std::shared_ptr<MailboxInformation> info_;
  std::shared_ptr<MessageFlags> permanent_flags_;
  Trillian readonly_ = Trillian::UNKNOWN;
  Trillian accepts_user_flags_ = Trillian::UNKNOWN;
  bool imap_header_fields_hack_ = false;
  uint64_t highest_modseq_ = 0;
  std::shared_ptr<ClientSessionManager> session_mgr_;
  std::shared_ptr<ClientSession> session_;
  Halcyra::Connections session_connections_;
  std::shared_ptr<Nonblocking::Mutex> cmd_mutex_;
  FetchMap fetch_accumulator_;
  bool executing_ = false;
  std::shared_ptr<ResponseCode> copyuid_accumulator_;
  std::vector<int64_t> search_accumulator_;

  sigc::signal<void(int)> exists_;
  sigc::signal<void(int)> appended_;
  sigc::signal<void(const std::shared_ptr<SequenceNumber>&)> expunge_;
  sigc::signal<void(const std::shared_ptr<SequenceNumber>&, int)> removed_;
  sigc::signal<void(int)> recent_;
  sigc::signal<void(const std::shared_ptr<SequenceNumber>&, const std::shared_ptr<UID>&,
                    const std::shared_ptr<MessageFlags>&)>
      flags_pushed_;
  sigc::signal<void(ClientSession::DisconnectReason)> disconnected_;
};

}  // namespace Mirel::Imap
