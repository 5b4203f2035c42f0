/*
 * Runs the account-level IMAP commands (LIST, STATUS, CREATE) over one authorized session borrowed
 * from the pool, and turns the answers into folder objects. A command goes through
 * send_multiple_async, which claims the session, takes the command lock and points the collectors
 * at the caller's lists; the session's signals fill those lists while the command runs.
 * session_mutex_ covers setting up and giving up the session, cmd_mutex_ covers the collectors,
 * and where both are held the session mutex is taken first. Listings fill folder_info_, which the
 * fetch methods consult before they build a folder, and folders_ keeps built folders for reuse.
 * Folder operations that check the open state need a successful open_async first.
 */
#include "mail/engine/imap/api/imap-account.h"

#include "common/awaiters.h"
#include "common/log.h"
#include "common/printf.h"
#include "mail/engine/api/account-information.h"
#include "mail/engine/api/credentials.h"
#include "mail/engine/api/engine-error.h"
#include "mail/engine/api/folder-root.h"
#include "mail/engine/imap/api/imap-error.h"
#include "mail/engine/imap/api/imap-folder-properties.h"
#include "mail/engine/imap/api/imap-folder.h"
#include "mail/engine/imap/command/list-command.h"
#include "mail/engine/imap/command/mailbox-specifier.h"
#include "mail/engine/imap/command/message-commands.h"
#include "mail/engine/imap/parameter/mailbox-parameter.h"
#include "mail/engine/imap/response/capabilities.h"
#include "mail/engine/imap/response/mailbox-information.h"
#include "mail/engine/imap/response/server-data.h"
#include "mail/engine/imap/response/status-data.h"
#include "mail/engine/imap/response/status-response.h"
#include "mail/engine/imap/transport/client-session-manager.h"
#include "mail/engine/nonblocking/mutex.h"
#include "mail/engine/util/imap-utf7.h"

namespace Mirel::Imap {

namespace {

// A null path stands for the top of the hierarchy, as it does in list_children_async; the text
// serves logs and error messages.
std::string path_text(const std::shared_ptr<FolderPath>& path) { return path ? path->to_string() : "root"; }

// Releases a mutex token on every way out of a scope.
struct TokenGuard {
  // Held by reference, so the mutex must outlive the guard. The coroutines that use one keep the
  // account, and with it the mutex, alive through their self pointer.
  Nonblocking::Mutex& mutex;
  int token;
  ~TokenGuard() {
    // A token of -1 means no claim is held, so there is nothing to give back.
    if (token != -1) {
      // Destructors are noexcept by default: an error that escaped from release here would end the
      // process.
      try {
        mutex.release(token);
      } catch (const Glib::Error&) {
      }
    }
  }
};

}  // namespace

Account::Account(std::shared_ptr<AccountInformation> account_information)
    : account_information_(std::move(account_information)),
      session_mutex_(Nonblocking::Mutex::create()),
      cmd_mutex_(Nonblocking::Mutex::create()) {
  const auto& credentials = account_information_->get_imap_credentials();
  auto user = credentials ? credentials->to_string() : std::nullopt;
  // The label is built once for the log, so a later change of credentials does not show in it.
  name_ = Halcyra::format("IMAP Account for %s", user ? user->c_str() : "(null)");
  session_mgr_ = ClientSessionManager::create(account_information_);
  // The credentials are read when the signal fires, so listeners get those the account information
  // holds at that moment.
  login_failed_connection_ = session_mgr_->signal_login_failed().connect(
      [this] { login_failed_.emit(account_information_->get_imap_credentials()); });
}

Account::~Account() = default;

std::shared_ptr<Account> Account::create(std::shared_ptr<AccountInformation> account_information) {
  return std::make_shared<Account>(std::move(account_information));
}

// The flag changes before the signal goes out, so a listener that looks at the account sees the
// new state.
void Account::set_is_open(bool open) {
  is_open_ = open;
  is_open_changed_.emit();
}

void Account::check_open() const {
  if (!is_open_) raise_engine_error(EngineError::NOT_OPEN, "Imap.Account not open");
}

void Account::throw_not_found(const std::shared_ptr<FolderPath>& path) const {
  raise_engine_error(EngineError::NOT_FOUND,
                     Halcyra::format("Folder %s not found on %s", path_text(path).c_str(),
                                     session_mgr_->to_string().c_str()));
}

Halcyra::Task<void> Account::open_async(Glib::RefPtr<Gio::Cancellable> cancellable) {
  // Keeps the account alive while the coroutine is suspended, even if the caller lets go of its
  // last reference. The other coroutines here do the same.
  auto self = shared_from_this();
  if (is_open_) raise_engine_error(EngineError::ALREADY_OPEN, "Imap.Account already open");
  // The flag is set after the pool has opened. If opening throws, the account still counts as
  // closed and open_async may be called again.
  co_await session_mgr_->open_async(cancellable);
  set_is_open(true);
}

Halcyra::Task<void> Account::close_async(Glib::RefPtr<Gio::Cancellable> cancellable) {
  auto self = shared_from_this();
  // Closing an account that is not open is no error; the coroutine still yields to the main loop
  // once before it returns.
  if (!is_open_) {
    co_await Halcyra::idle(G_PRIORITY_DEFAULT_IDLE);
    co_return;
  }
  // A session still connecting to a server that is away holds the pool, which the release of the
  // account's own session waits for.
  session_mgr_->stop_connecting();
  // The account's own session goes back to the pool before the pool is closed.
  co_await drop_session_async(cancellable);
  // A pool that fails to close is logged and goes no further, so the account still ends up marked
  // closed and its listeners are told.
  try {
    co_await session_mgr_->close_async(cancellable);
  } catch (const Glib::Error& err) {
    HLOG_DEBUG("[%s] Unable to close the session pool: %s", name_.c_str(), err.what().c_str());
  }
  set_is_open(false);
}

// Answers from what listings have recorded, without asking the server: a mailbox that no listing
// has returned yet counts as absent. The open state is not checked.
Halcyra::Task<bool> Account::folder_exists_async(std::shared_ptr<FolderPath> path,
                                                 Glib::RefPtr<Gio::Cancellable>) {
  auto self = shared_from_this();
  co_await Halcyra::idle(G_PRIORITY_DEFAULT_IDLE);
  co_return folder_info_.count(path) != 0;
}

// Both maps have to forget the path. An entry left in folder_info_ would keep folder_exists_async
// answering true, and one left in folders_ would be handed out again by fetch_folder_async. Paths
// that are not recorded are skipped without error.
void Account::folders_removed(const std::vector<std::shared_ptr<FolderPath>>& paths) {
  for (const auto& path : paths) {
    folder_info_.erase(path);
    folders_.erase(path);
  }
}

// The account session.

Halcyra::Task<std::shared_ptr<ClientSession>> Account::claim_session_async(
    Glib::RefPtr<Gio::Cancellable> cancellable) {
  auto self = shared_from_this();
  // A session that has left the AUTHORIZED state is given up first. This happens before the claim
  // below because drop_session_async claims session_mutex_ itself.
  if (account_session_ && account_session_->get_protocol_state() != ClientSession::ProtocolState::AUTHORIZED)
    co_await drop_session_async(cancellable);
  int token = co_await session_mutex_->claim_async(cancellable);
  // Kept as thrown: a session that did not come up stays told apart from a refused command.
  std::exception_ptr failure;
  std::exception_ptr bug;
  try {
    // Tested under the mutex: when two callers wait at once, the first sets up the session and the
    // second finds it here and reuses it.
    if (!account_session_) {
      auto session = co_await session_mgr_->claim_authorized_session_async(cancellable);
      // Stored before the INBOX question is asked, so that a failure there leaves the session
      // where the cleanup below can find it.
      account_session_ = session;
      // The connections are collected in one place so that drop_session_async can cut them
      // together before the session returns to the pool.
      session_connections_ += session->signal_list().connect(sigc::mem_fun(*this, &Account::on_list_data));
      session_connections_ +=
          session->signal_status().connect(sigc::mem_fun(*this, &Account::on_status_data));
      session_connections_ += session->signal_server_data_received().connect(
          sigc::mem_fun(*this, &Account::on_server_data_received));
      session_connections_ +=
          session->signal_disconnected().connect(sigc::mem_fun(*this, &Account::on_disconnected));
      // A server with XLIST may list the inbox under another name, so it is asked; for the others
      // the standard INBOX specifier holds. Later conversions between mailboxes and paths depend
      // on this being settled.
      if (session->get_capabilities() && session->get_capabilities()->has_capability(Capabilities::XLIST))
        co_await determine_xlist_inbox(session, cancellable);
      else
        inbox_specifier_ = MailboxSpecifier::get_inbox();
    }
  } catch (const Glib::Error&) {
    // The cleanup needs co_await, which C++ does not allow inside a handler, so the exception is
    // carried out of it.
    failure = std::current_exception();
  } catch (...) {
    bug = std::current_exception();
  }
  // Released before any rethrow, and before the drop below, which has to claim the same mutex.
  session_mutex_->release(token);
  if (bug) std::rethrow_exception(bug);
  if (failure) {
    // If the XLIST query is cancelled, for example, the session is already stored although its
    // setup is incomplete; dropping it makes the next claim start afresh. The empty cancellable
    // lets the release go ahead although the caller's may be cancelled.
    if (account_session_) co_await drop_session_async({});
    std::rethrow_exception(failure);
  }
  co_return account_session_;
}

Halcyra::Task<void> Account::drop_session_async(Glib::RefPtr<Gio::Cancellable> cancellable) {
  auto self = shared_from_this();
  HLOG_DEBUG("[%s] Dropping account session...", name_.c_str());
  int token;
  // Without the mutex nothing is touched: the method logs and returns, and the session stays as it
  // was. Callers see no exception from this.
  try {
    token = co_await session_mutex_->claim_async(cancellable);
  } catch (const Glib::Error& err) {
    HLOG_DEBUG("Unable to claim Imap.Account session mutex: %s", err.what().c_str());
    co_return;
  }
  // Taken now because the log lines below still need the name after the member has been emptied.
  std::string text = account_session_ ? account_session_->to_string() : "(none)";
  if (account_session_) {
    // Cut before the release, so that a disconnect during it does not spawn another drop, and data
    // from the session's next use does not reach this account's collectors.
    session_connections_.clear();
    // The member is emptied before the wait, so code that looks at it while the release is under
    // way sees no session instead of one on its way out.
    auto session = std::move(account_session_);
    account_session_.reset();
    HLOG_DEBUG("[%s] Releasing account session %s", name_.c_str(), text.c_str());
    // The account has already let go of the session, so a failed release is logged and the drop
    // still counts as done.
    try {
      co_await session_mgr_->release_session_async(session, cancellable);
    } catch (const Glib::Error& err) {
      HLOG_DEBUG("[%s] Unable to release account session %s: %s", name_.c_str(), text.c_str(),
                 err.what().c_str());
    }
    HLOG_DEBUG("[%s] Released account session %s", name_.c_str(), text.c_str());
  }
  try {
    session_mutex_->release(token);
  } catch (const Glib::Error&) {
  }
  HLOG_DEBUG("[%s] Dropped account session (%s)", name_.c_str(), text.c_str());
}

// The coroutine's own copy of self keeps the account alive, since nobody waits for a spawned task.
Halcyra::Task<void> Account::drop_session_spawned(std::shared_ptr<Account> self) {
  co_await self->drop_session_async({});
}

Halcyra::Task<void> Account::determine_xlist_inbox(std::shared_ptr<ClientSession> session,
                                                   Glib::RefPtr<Gio::Cancellable> cancellable) {
  auto self = shared_from_this();
  // The collector is a single shared member, so the command lock is held for as long as it points
  // at the local list. The caller, claim_session_async, holds session_mutex_ at this point.
  TokenGuard guard{*cmd_mutex_, co_await cmd_mutex_->claim_async(cancellable)};
  inbox_specifier_.reset();
  std::vector<std::shared_ptr<ServerData>> collected;
  server_data_collector_ = &collected;
  std::optional<Glib::Error> failure;
  try {
    std::shared_ptr<Command> xlist = ListCommand::create(*MailboxSpecifier::get_inbox(), true);
    auto response = co_await session->send_command_async(xlist, cancellable);
    if (response->get_status() == Status::OK) {
      // Only an XLIST line answers the question; other untagged data may arrive meanwhile.
      for (const auto& line : collected) {
        if (line->get_server_data_type() != ServerDataType::XLIST) continue;
        // The first XLIST line decides and later ones are not looked at.
        inbox_specifier_ = MailboxInformation::decode(*line, false)->get_mailbox();
        break;
      }
    }
  } catch (const Glib::Error& err) {
    failure = err;
  }
  // The list is a local of this coroutine, so the member must stop pointing at it before the frame
  // goes away.
  server_data_collector_ = nullptr;
  // Covers a refused command, an answer without an XLIST line and a Glib error alike, so the
  // specifier is set again before anything is thrown.
  if (!inbox_specifier_) inbox_specifier_ = MailboxSpecifier::get_inbox();
  HLOG_DEBUG("[%s] INBOX specifier: %s", name_.c_str(), inbox_specifier_->to_string().c_str());
  // Thrown on after the cleanup; claim_session_async then drops the session.
  if (failure) throw *failure;
}

Halcyra::Task<ClientSession::CompletionMap> Account::send_multiple_async(
    std::vector<std::shared_ptr<Command>> cmds, InfoList* list_results, StatusList* status_results,
    Glib::RefPtr<Gio::Cancellable> cancellable) {
  auto self = shared_from_this();
  // Claimed before the command lock: the INBOX determination inside the claim takes that lock.
  auto session = co_await claim_session_async(cancellable);
  TokenGuard guard{*cmd_mutex_, co_await cmd_mutex_->claim_async(cancellable)};
  // The lists belong to the caller, which is waiting for this coroutine and so keeps them alive. A
  // null pointer means that kind of data is discarded.
  list_collector_ = list_results;
  status_collector_ = status_results;
  std::optional<Glib::Error> failure;
  ClientSession::CompletionMap map;
  try {
    map = co_await session->send_multiple_commands_async(std::move(cmds), cancellable);
  } catch (const Glib::Error& err) {
    failure = err;
  }
  // Cleared while the lock is still held, as the guard lets go only at the end of the scope. LIST
  // or STATUS data that arrives unasked between commands then finds no list to be written to.
  list_collector_ = nullptr;
  status_collector_ = nullptr;
  if (failure) throw *failure;
  co_return map;
}

Halcyra::Task<std::shared_ptr<StatusResponse>> Account::send_command_async(
    std::shared_ptr<Command> cmd, InfoList* list_results, StatusList* status_results,
    Glib::RefPtr<Gio::Cancellable> cancellable) {
  std::vector<std::shared_ptr<Command>> cmds;
  cmds.push_back(std::move(cmd));
  auto map = co_await send_multiple_async(std::move(cmds), list_results, status_results, cancellable);
  // One command went in, so the first entry of the map is its response.
  co_return map.begin()->second;
}

// Listing.

Halcyra::Task<Account::InfoList> Account::list_children_async(std::shared_ptr<FolderPath> parent,
                                                              Glib::RefPtr<Gio::Cancellable> cancellable) {
  auto self = shared_from_this();
  // Claimed here for the capabilities, which decide the form of the command. The claim also
  // settles inbox_specifier_, used below to build paths; send_command_async claims again for the
  // sending.
  auto session = co_await claim_session_async(cancellable);
  const auto& caps = session->get_capabilities();
  const bool xlist = caps && caps->has_capability(Capabilities::XLIST);
  std::shared_ptr<ListReturnParameter> return_param;
  // XLIST lines carry the special-use attributes by themselves, so they are requested only for a
  // plain LIST on a server that supports it.
  if (!xlist && caps && caps->supports_special_use()) {
    return_param = ListReturnParameter::create();
    return_param->add_special_use();
  }
  std::shared_ptr<Command> cmd;
  std::optional<std::string> separator;
  if (!parent) {
    // The "%" wildcard matches within one level of the hierarchy, so an empty reference with "%"
    // gives the top-level mailboxes and nothing below them.
    cmd = ListCommand::create_wildcarded(std::string(), MailboxSpecifier(std::string(1, '%')), xlist,
                                         return_param);
  } else {
    auto fullpath = parent->get_fullpath();
    separator = parent->get_root()->get_default_separator();
    // Without a full path and a separator no pattern for the children can be formed, so nothing is
    // sent.
    if (!fullpath || !separator)
      throw_error(Error::INVALID, Halcyra::format("Unable to list children of %s: no delimiter specified",
                                                  parent->to_string().c_str()));
    std::string pattern = *fullpath;
    // Adds the separator unless the path ends in it: with "/", both "Work" and "Work/" become
    // "Work/%". The size test comes first because the subtraction in the second would wrap around
    // on a shorter pattern.
    if (pattern.size() < separator->size() ||
        pattern.compare(pattern.size() - separator->size(), separator->size(), *separator) != 0)
      pattern += *separator;
    pattern += "%";
    cmd = ListCommand::create(MailboxSpecifier(pattern), xlist, return_param);
  }
  InfoList results;
  auto response = co_await send_command_async(cmd, &results, nullptr, cancellable);
  if (response->get_status() != Status::OK)
    throw_error(Error::SERVER_ERROR,
                Halcyra::format("Unable to list children of %s: %s", path_text(parent).c_str(),
                                response->to_string().c_str()));
  if (parent) {
    InfoList kept;
    for (auto& info : results) {
      auto path = info->get_mailbox()->to_folder_path(separator, inbox_specifier_);
      // A server may include the parent itself in the answer, and keeping it would make the folder
      // its own child.
      if (*path == *parent) {
        HLOG_DEBUG("Removing parent from LIST results: %s", path->to_string().c_str());
        continue;
      }
      // The pattern cannot escape a "%" or "*" of the parent's own name, which then matches other
      // folders' children too.
      auto listed_parent = path->get_parent();
      // With a parent named "a%b" the pattern "a%b/%" also matches "axb/c"; its parent is "axb",
      // so the entry is dropped.
      if (!listed_parent || *listed_parent != *parent) {
        HLOG_DEBUG("Removing %s from LIST results of %s: not a child", path->to_string().c_str(),
                   parent->to_string().c_str());
        continue;
      }
      kept.push_back(std::move(info));
    }
    results = std::move(kept);
  }
  // Entries are added or replaced, never removed: a mailbox that is gone from the server stays
  // recorded until folders_removed is called for it.
  for (const auto& info : results) folder_info_[info->get_path(inbox_specifier_)] = info;
  co_return results;
}

std::shared_ptr<Folder> Account::make_folder(const std::shared_ptr<FolderPath>& path,
                                             const StatusData* status,
                                             const std::shared_ptr<MailboxInformation>& info) const {
  // A null status marks the folder as one that cannot be selected; for a selectable one the caller
  // must have a status at hand.
  if (!status) return Folder::create_unselectable(path, session_mgr_, info);
  return Folder::create(path, session_mgr_, *status, info);
}

Halcyra::Task<std::optional<std::vector<std::shared_ptr<Folder>>>> Account::list_child_folders_async(
    std::shared_ptr<FolderPath> parent, Glib::RefPtr<Gio::Cancellable> cancellable) {
  auto self = shared_from_this();
  check_open();
  auto lines = co_await list_children_async(parent, cancellable);
  // No value means the listing came back empty. A vector that is present but empty means there
  // were children, yet none of them got a usable STATUS.
  if (lines.empty()) {
    HLOG_DEBUG("No children found listing %s", path_text(parent).c_str());
    co_return std::nullopt;
  }
  std::vector<std::shared_ptr<Folder>> result;
  struct Pending {
    std::shared_ptr<Command> cmd;
    std::shared_ptr<MailboxInformation> info;
  };
  std::vector<Pending> pending;
  std::vector<std::shared_ptr<Command>> cmds;
  for (const auto& info : lines) {
    // A mailbox that cannot be selected has no STATUS to ask for, so its folder is built at once
    // and replaces an earlier object in the cache. These folders come ahead of the selectable ones
    // in the result.
    if (info->get_attrs()->get_is_no_select()) {
      auto folder = make_folder(info->get_path(inbox_specifier_), nullptr, info);
      folders_[folder->get_path()] = folder;
      result.push_back(folder);
      continue;
    }
    auto cmd = StatusCommand::create(*info->get_mailbox(), status_data_type_all());
    pending.push_back({cmd, info});
    cmds.push_back(cmd);
  }
  // Nothing selectable was listed, so there is no batch to send.
  if (cmds.empty()) co_return result;
  StatusList statuses;
  // Every child's STATUS goes out in one batch.
  auto map = co_await send_multiple_async(cmds, nullptr, &statuses, cancellable);
  for (const auto& [cmd, info] : pending) {
    // The map is keyed by the command objects themselves, which is why each one is kept in pending
    // beside its mailbox.
    auto response = map.at(cmd);
    const auto& mailbox = info->get_mailbox();
    if (response->get_status() != Status::OK) {
      HLOG_MESSAGE("Unable to get STATUS of %s: %s", mailbox->to_string().c_str(),
                   response->to_string().c_str());
      HLOG_MESSAGE("STATUS command: %s", cmd->to_string().c_str());
      // One refused STATUS costs that folder its place in the result but does not fail the
      // listing; its entry in folder_info_ remains.
      continue;
    }
    // Matched by mailbox name, so the order in which the server sends its STATUS lines does not
    // matter.
    auto it = std::find_if(statuses.begin(), statuses.end(), [&](const auto& status) {
      return status->get_mailbox() && status->get_mailbox()->equal_to(*mailbox);
    });
    if (it == statuses.end()) {
      HLOG_MESSAGE("Unable to get STATUS of %s: not returned from server", mailbox->to_string().c_str());
      continue;
    }
    // Copied out before the erase, which invalidates the iterator. With used entries removed,
    // whatever remains at the end was claimed by no child.
    auto status = *it;
    statuses.erase(it);
    auto path = info->get_path(inbox_specifier_);
    std::shared_ptr<Folder> folder;
    // A folder already known keeps its object and gets the new figures, so code that holds it sees
    // them too; a second object would leave the first one out of date.
    if (auto known = folders_.find(path); known != folders_.end()) {
      folder = known->second;
      folder->get_properties()->update_status(*status);
    } else {
      folder = make_folder(path, status.get(), info);
      folders_[folder->get_path()] = folder;
    }
    result.push_back(folder);
  }
  if (!statuses.empty()) HLOG_DEBUG("%d STATUS results leftover", int(statuses.size()));
  co_return result;
}

// Null means that no listing has recorded the path, which does not prove the server lacks it.
std::shared_ptr<MailboxInformation> Account::find_info(const std::shared_ptr<FolderPath>& path) const {
  auto it = folder_info_.find(path);
  return it == folder_info_.end() ? nullptr : it->second;
}

Halcyra::Task<Account::FetchedFolder> Account::fetch_folder_async(
    std::shared_ptr<FolderPath> path, std::shared_ptr<StatusData> fallback,
    Glib::RefPtr<Gio::Cancellable> cancellable) {
  auto self = shared_from_this();
  check_open();
  // A cached folder is returned without a trip to the server, so its figures are those of its last
  // update. The false tells the caller that it was not created by this call.
  if (auto it = folders_.find(path); it != folders_.end()) co_return FetchedFolder{it->second, false};
  // An unlisted path costs one LIST of its parent's children: for "a/b/c" the children of "a/b"
  // are listed, whether or not "a" was listed before.
  if (!find_info(path)) {
    HLOG_DEBUG("Listing children to find %s", path->to_string().c_str());
    auto parent = path->get_parent();
    co_await list_children_async(parent, cancellable);
  }
  auto info = find_info(path);
  if (!info) throw_not_found(path);
  auto folder_path = info->get_path(inbox_specifier_);
  std::shared_ptr<Folder> folder;
  if (info->get_attrs()->get_is_no_select()) {
    folder = make_folder(folder_path, nullptr, info);
  } else {
    std::shared_ptr<StatusData> status;
    try {
      auto items = status_data_type_all();
      status = co_await fetch_status_async(folder_path, items, cancellable);
    } catch (const Glib::Error& err) {
      // The fallback stands in for a failed STATUS, but not for a cancelled one, where the caller
      // wants the work to stop. Without a fallback the error goes on as it is, and nothing is
      // cached.
      if (!fallback || Halcyra::is_cancelled(err)) throw;
      HLOG_DEBUG("Unable to fetch STATUS for %s, using fallback from local: %s",
                 folder_path->to_string().c_str(), err.what().c_str());
      status = fallback;
    }
    folder = make_folder(folder_path, status.get(), info);
  }
  // Stored under the path that was asked for, so the next request with it ends at the cache lookup
  // above.
  folders_[path] = folder;
  co_return FetchedFolder{folder, true};
}

// Builds a new folder on each call and leaves folders_ alone, so the result is not shared with
// users of the cached one. Unlike fetch_folder_async it does not list the parent: a path missing
// from folder_info_ is NOT_FOUND.
Halcyra::Task<std::shared_ptr<Folder>> Account::fetch_unrecycled_folder_async(
    std::shared_ptr<FolderPath> path, Glib::RefPtr<Gio::Cancellable> cancellable) {
  auto self = shared_from_this();
  check_open();
  auto info = find_info(path);
  if (!info) throw_not_found(path);
  auto folder_path = info->get_path(inbox_specifier_);
  if (info->get_attrs()->get_is_no_select()) co_return make_folder(folder_path, nullptr, info);
  auto items = status_data_type_all();
  auto status = co_await fetch_status_async(folder_path, items, cancellable);
  co_return make_folder(folder_path, status.get(), info);
}

Halcyra::Task<Account::Counts> Account::fetch_counts_async(std::shared_ptr<FolderPath> path,
                                                           Glib::RefPtr<Gio::Cancellable> cancellable) {
  auto self = shared_from_this();
  check_open();
  auto info = find_info(path);
  if (!info) throw_not_found(path);
  // Refused here because STATUS has no counts to give for a mailbox that cannot be selected.
  if (info->get_attrs()->get_is_no_select())
    raise_engine_error(
        EngineError::UNSUPPORTED,
        Halcyra::format("Can't fetch unseen count for unselectable folder %s", path->to_string().c_str()));
  std::vector<StatusDataType> items;
  items.push_back(StatusDataType::UNSEEN);
  items.push_back(StatusDataType::MESSAGES);
  // Asks for the two counts alone. The answer goes to the caller and does not update a cached
  // folder.
  auto status = co_await fetch_status_async(path, std::move(items), cancellable);
  co_return Counts{status->get_unseen(), status->get_messages()};
}

Halcyra::Task<std::shared_ptr<StatusData>> Account::fetch_status_async(
    std::shared_ptr<FolderPath> path, std::vector<StatusDataType> items,
    Glib::RefPtr<Gio::Cancellable> cancellable) {
  auto self = shared_from_this();
  check_open();
  auto mailbox = MailboxSpecifier::create_from_folder_path(*path, std::nullopt);
  StatusList results;
  std::shared_ptr<Command> cmd = StatusCommand::create(*mailbox, items);
  auto response = co_await send_command_async(cmd, nullptr, &results, cancellable);
  if (response->get_status() != Status::OK)
    throw_error(Error::SERVER_ERROR,
                Halcyra::format("Server reports error for path %s: %s", path->to_string().c_str(),
                                response->to_string().c_str()));
  // Exactly one STATUS line must have arrived while the command ran. With none there is nothing to
  // return, and with two it would be unclear which answers the request, so both cases are errors
  // even after an OK.
  if (results.size() != 1)
    throw_error(Error::INVALID,
                Halcyra::format("Server reports %d results for fetch of path %s: %s", int(results.size()),
                                path->to_string().c_str(), response->to_string().c_str()));
  co_return results.front();
}

Halcyra::Task<void> Account::create_folder_async(std::shared_ptr<FolderPath> path,
                                                 Glib::RefPtr<Gio::Cancellable> cancellable) {
  auto self = shared_from_this();
  check_open();
  // Checked as the name goes on the wire: bytes holding the separator would make other folders than
  // the one asked for, and a NUL, CR or LF would cut the name short or end the command. The "\xHH" of a
  // name stands for a byte only in the names above the new one, which a server gave (they go out as
  // those bytes and decode to the same text again). In the new name it is refused: typed, it would go
  // out as a raw byte ("\x26" as a bare "&", "\x80" as an 8-bit byte) that a strict server refuses and a
  // lenient one keeps as a name other programs show otherwise.
  const auto separator = path->get_root()->get_default_separator();
  for (int i = 0; i < path->get_path_length(); i++) {
    const std::string name = path->get_folder_at(i)->get_basename();
    // In "A/B/C" only index 2 is the new name; "A" and "B" stand for folders above it and are held
    // to the looser rule.
    const bool is_new = i + 1 == path->get_path_length();
    std::optional<std::string> wire;
    // A name that cannot be encoded leaves wire empty, which the test below turns into the same
    // INVALID error as any other bad name.
    try {
      wire = MailboxParameter::encode_name(name);
    } catch (const Glib::Error&) {
    }
    auto holds_bad = [&](const std::string& text) {
      // The explicit length of 3 is needed: built from the literal alone, the string would end at
      // its leading NUL and search for nothing.
      return text.find_first_of(std::string("\0\r\n", 3)) != std::string::npos ||
             (separator && !separator->empty() && text.find(*separator) != std::string::npos);
    };
    // The test for a missing wire form stands before the places that dereference it. A plain new
    // name such as "R&D" encodes to "R&-D" both ways and passes; typed as "R\x26D" it would go out
    // as "R&D", which differs from its plain encoding, and is refused.
    if (holds_bad(name) || !wire || holds_bad(*wire) || MailboxParameter::decode_name(*wire) != name ||
        (is_new && *wire != ImapUtf7::utf8_to_imap_utf7(name)))
      throw_error(Error::INVALID, Halcyra::format("Invalid folder name \"%s\" creating path %s", name.c_str(),
                                                  path->to_string().c_str()));
  }
  auto mailbox = MailboxSpecifier::create_from_folder_path(*path, std::nullopt);
  std::shared_ptr<Command> cmd = CreateCommand::create(mailbox);
  // Success records nothing in folder_info_, so folder_exists_async answers false for the new path
  // until a listing returns it.
  auto response = co_await send_command_async(cmd, nullptr, nullptr, cancellable);
  if (response->get_status() != Status::OK)
    throw_error(Error::SERVER_ERROR,
                Halcyra::format("Server reports error creating path %s: %s", path->to_string().c_str(),
                                response->to_string().c_str()));
}

// Session notifications.

void Account::on_list_data(const std::shared_ptr<MailboxInformation>& info) {
  // Lines that arrive while no command is collecting are dropped; the same holds for the two
  // handlers below.
  if (list_collector_) list_collector_->push_back(info);
}

void Account::on_status_data(const std::shared_ptr<StatusData>& status) {
  if (status_collector_) status_collector_->push_back(status);
}

void Account::on_server_data_received(const std::shared_ptr<ServerData>& data) {
  // Takes untagged data of whatever type, which is why determine_xlist_inbox has to filter what it
  // collected.
  if (server_data_collector_) server_data_collector_->push_back(data);
}

void Account::on_disconnected(ClientSession::DisconnectReason) {
  // A signal handler cannot wait for a coroutine, so the drop runs as a task of its own, holding a
  // reference to the account until it ends.
  Halcyra::spawn(drop_session_spawned(shared_from_this()), "imap-account-drop-session");
}

}  // namespace Mirel::Imap
