// The generic account's folder refresh, which brings the local folder tree in line with the server's,
// and its special folders, found among the server's folders by name, remembered in the account's
// settings and created when missing.
#include <glib.h>

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "common/awaiters.h"
#include "common/log.h"
#include "common/printf.h"
#include "mail/engine/api/account-information.h"
#include "mail/engine/api/engine-error.h"
#include "mail/engine/common/scheduler.h"
#include "mail/engine/imap-db/folder.h"
#include "mail/engine/imap-engine/generic-account.h"
#include "mail/engine/imap-engine/minimal-folder.h"
#include "mail/engine/imap/api/imap-account.h"
#include "mail/engine/imap/api/imap-error.h"
#include "mail/engine/imap/api/imap-folder-properties.h"
#include "mail/engine/imap/api/imap-folder-root.h"
#include "mail/engine/imap/api/imap-folder.h"
#include "mail/engine/imap/response/mailbox-attributes.h"

namespace Mirel::ImapEngine {

namespace {

// The names serve log and error messages only. The switch has no default, so a compiler that
// checks enum switches can point out a type added without a name; NONE, and a value outside the
// enum, reach the return at the end.
const char* special_value_name(SpecialFolderType type) {
  switch (type) {
    case SpecialFolderType::DRAFTS:
      return "MIREL_SPECIAL_FOLDER_TYPE_DRAFTS";
    case SpecialFolderType::SENT:
      return "MIREL_SPECIAL_FOLDER_TYPE_SENT";
    case SpecialFolderType::SPAM:
      return "MIREL_SPECIAL_FOLDER_TYPE_SPAM";
    case SpecialFolderType::TRASH:
      return "MIREL_SPECIAL_FOLDER_TYPE_TRASH";
    case SpecialFolderType::ARCHIVE:
      return "MIREL_SPECIAL_FOLDER_TYPE_ARCHIVE";
    case SpecialFolderType::INBOX:
      return "MIREL_SPECIAL_FOLDER_TYPE_INBOX";
    case SpecialFolderType::SEARCH:
      return "MIREL_SPECIAL_FOLDER_TYPE_SEARCH";
    case SpecialFolderType::FLAGGED:
      return "MIREL_SPECIAL_FOLDER_TYPE_FLAGGED";
    case SpecialFolderType::IMPORTANT:
      return "MIREL_SPECIAL_FOLDER_TYPE_IMPORTANT";
    case SpecialFolderType::ALL_MAIL:
      return "MIREL_SPECIAL_FOLDER_TYPE_ALL_MAIL";
    case SpecialFolderType::OUTBOX:
      return "MIREL_SPECIAL_FOLDER_TYPE_OUTBOX";
    case SpecialFolderType::NONE:
      break;
  }
  return "MIREL_SPECIAL_FOLDER_TYPE_NONE";
}

// This list drives both the loop of ensure_special_folders_async and the check in
// get_required_special_folder_async. A type added here needs its names in get_mailbox_search_names
// too: without them the lookup there gives an empty list and the folder's path would be built from
// an empty name.
constexpr SpecialFolderType REQUIRED_TYPES[] = {SpecialFolderType::DRAFTS, SpecialFolderType::SENT,
                                                SpecialFolderType::SPAM, SpecialFolderType::TRASH,
                                                SpecialFolderType::ARCHIVE};

// Splits at each "|" and trims the pieces, keeping their order, which later decides which name is
// tried first. "Sent | Sent Mail" is cut into "Sent " and " Sent Mail" and gives "Sent" and "Sent
// Mail". The pieces belong to this function and are freed once copied.
std::vector<std::string> split_names(const char* translated) {
  std::vector<std::string> names;
  gchar** pieces = g_strsplit(translated, "|", -1);
  for (gchar** piece = pieces; *piece; ++piece) {
    std::string name = *piece;
    auto first = name.find_first_not_of(" \t\r\n");
    auto last = name.find_last_not_of(" \t\r\n");
    // For " Sent Mail" first is 1 and last is 9, so 9 characters are taken from index 1. A blank
    // piece has no such positions and becomes an empty name instead of being dropped.
    names.push_back(first == std::string::npos ? std::string() : name.substr(first, last - first + 1));
  }
  g_strfreev(pieces);
  return names;
}

// Rethrowing is how the type of a stored exception is recovered. The pointer must not be null,
// which is why the caller tests it first.
std::string message_of(const std::exception_ptr& err) {
  try {
    std::rethrow_exception(err);
  } catch (const Glib::Error& e) {
    return e.what();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
  }
  return "unknown error";
}

// Only a GLib error can count as a cancellation; an exception of any other type answers false. The
// pointer must not be null here either.
bool cancelled(const std::exception_ptr& err) {
  try {
    std::rethrow_exception(err);
  } catch (const Glib::Error& e) {
    return Halcyra::is_cancelled(e);
  } catch (...) {
  }
  return false;
}

}  // namespace

// Each list is translated as one string and split afterwards, so a translation may hold more or
// fewer names than the English text. The first name matters most: ensure_special_folder_async
// creates the folder under it when no name matches.
GenericAccount::SearchNames GenericAccount::get_mailbox_search_names() {
  // Translators: names of the drafts folder as servers call it, separated by "|", most usual first.
  const char* drafts = g_dgettext("halcyra-mail", "Drafts | Draft");
  const char* sent = g_dgettext("halcyra-mail", "Sent | Sent Mail | Sent Email | Sent E-Mail");
  const char* spam =
      g_dgettext("halcyra-mail",
                 "Junk | Spam | Junk Mail | Junk Email | Junk E-Mail | Bulk Mail | Bulk Email | Bulk E-Mail");
  const char* trash = g_dgettext("halcyra-mail", "Trash | Rubbish | Rubbish Bin");
  const char* archive = g_dgettext("halcyra-mail", "Archive | Archives");
  return {{SpecialFolderType::DRAFTS, split_names(drafts)},
          {SpecialFolderType::SENT, split_names(sent)},
          {SpecialFolderType::SPAM, split_names(spam)},
          {SpecialFolderType::TRASH, split_names(trash)},
          {SpecialFolderType::ARCHIVE, split_names(archive)}};
}

// ---- Scheduling

void GenericAccount::reschedule_folder_refresh(bool immediate) {
  // A running refresh schedules the next one itself when it ends, so a timer set now would only be
  // a second one beside it.
  if (folder_refresh_running_) return;
  // Dropping the pending timer first keeps at most one, and lets an immediate request replace a
  // refresh still waiting for its interval.
  cancel_folder_refresh();
  // The callback holds the account weakly, so a waiting timer does not keep a discarded account
  // alive; if the account is gone, the callback does nothing.
  std::weak_ptr<GenericAccount> weak = std::static_pointer_cast<GenericAccount>(shared_from_this());
  auto on_refresh_folders = [weak]() {
    if (auto self = weak.lock()) {
      // The flag is raised before the coroutine is spawned, so a reschedule made while it runs
      // already sees it. The timer is dropped here as it has fired, leaving cancel_folder_refresh
      // nothing to cancel.
      self->folder_refresh_running_ = true;
      self->folder_refresh_timer_.reset();
      Halcyra::spawn(refresh_folders_spawned(self), "GenericAccount.enumerate_folders_async");
    }
    // False ends the timer; the next one is made by refresh_folders_spawned.
    return false;
  };
  folder_refresh_timer_ = immediate ? Scheduler::on_idle(on_refresh_folders, G_PRIORITY_DEFAULT_IDLE)
                                    : Scheduler::after_msec(folder_refresh_interval_msec_, on_refresh_folders,
                                                            G_PRIORITY_DEFAULT);
}

void GenericAccount::cancel_folder_refresh() {
  if (folder_refresh_timer_) folder_refresh_timer_->cancel();
  folder_refresh_timer_.reset();
}

// The account is taken by value, so the coroutine's own frame keeps it alive until the refresh is
// over.
Halcyra::Task<void> GenericAccount::refresh_folders_spawned(std::shared_ptr<GenericAccount> self) {
  // The exception is carried out of the handler and judged below, where waiting is possible again:
  // C++ allows no co_await inside a catch block.
  std::exception_ptr err;
  try {
    co_await self->enumerate_folders_async({});
  } catch (...) {
    err = std::current_exception();
  }
  if (err && !cancelled(err))
    HLOG_DEBUG("Refresh of account %s folders did not complete: %s", self->to_string().c_str(),
               message_of(err).c_str());
  // The server answered and the folders are known: what the journal kept can go to it now.
  if (!err) {
    self->folders_known_ = true;
    co_await self->replay_journal_async({});
  }
  // The flag must be cleared before the next line, because reschedule_folder_refresh returns at
  // once while it is set and the periodic refresh would stop.
  self->folder_refresh_running_ = false;
  // The exchange reads and clears a request for another refresh in one step: if it was set, the
  // next one starts when idle, otherwise after the usual interval.
  self->reschedule_folder_refresh(std::exchange(self->folder_refresh_again_, false));
  // Listeners are told last, when the next refresh has already been scheduled.
  self->folder_refresh_completed_.emit();
}

// ---- One refresh

Halcyra::Task<void> GenericAccount::enumerate_folders_async(Glib::RefPtr<Gio::Cancellable> cancellable) {
  check_open();
  auto local_tree = co_await enumerate_local_folders_async(nullptr, cancellable);
  // The store's folders are keyed by path so that the server's listing can be matched against
  // them. The local-only folders join the map here and are exempted from removal later by their
  // own map.
  ExistingMap existing;
  for (auto& folder : build_folders(local_tree)) existing[folder->get_path()] = folder;
  for (auto& [path, folder] : local_only_folders_) existing[path] = folder;
  bool suspect = false;
  // This is a copy of the counters, taken before the server is asked. If a folder's counter is 4
  // here and a flag change makes it 5 while the listing is under way, the two differ and the
  // server's unseen count is treated as stale.
  auto asked_at = flag_changes_;
  auto remote_tree = co_await enumerate_remote_folders_async(nullptr, suspect, cancellable);
  co_await update_folders_async(std::move(existing), std::move(remote_tree), suspect, std::move(asked_at),
                                cancellable);
}

// Both trees are walked depth first, each folder followed by its descendants, without recursion, so a
// deep tree costs no stack: a stack of folders still to be emitted, each level pushed in reverse.

Halcyra::Task<GenericAccount::LocalTree> GenericAccount::enumerate_local_folders_async(
    std::shared_ptr<FolderPath> parent, Glib::RefPtr<Gio::Cancellable> cancellable) {
  check_open();
  LocalTree result;
  LocalTree pending;
  // The lambda is a coroutine that uses this function's locals by reference, so each call must be
  // awaited before the function returns. Its level is taken by value and lives in its own frame.
  auto list = [&](std::shared_ptr<FolderPath> level) -> Halcyra::Task<void> {
    ImapDB::Account::FolderList children;
    std::exception_ptr err;
    try {
      children = co_await local_->list_folders_async(level, cancellable);
    } catch (const Glib::Error& e) {
      // A level the store does not find counts as one without children; other errors end the walk.
      if (!is_engine_error(e, EngineError::NOT_FOUND)) err = std::current_exception();
    }
    if (err) std::rethrow_exception(err);
    // Children A and B are pushed as B, A, so A is popped first. A's own children then land above
    // B, and the result reads A, A's descendants, B.
    pending.insert(pending.end(), children.rbegin(), children.rend());
  };
  co_await list(parent);
  while (!pending.empty()) {
    auto folder = pending.back();
    pending.pop_back();
    result.push_back(folder);
    auto path = folder->get_path();
    co_await list(path);
  }
  co_return result;
}

Halcyra::Task<GenericAccount::RemoteTree> GenericAccount::enumerate_remote_folders_async(
    std::shared_ptr<FolderPath> parent, bool& suspect, Glib::RefPtr<Gio::Cancellable> cancellable) {
  // The caller's variable is written through a reference and must outlive the walk; it is reset
  // here so that only this listing's errors count.
  suspect = false;
  check_open();
  RemoteTree result;
  RemoteTree pending;
  auto list = [&](std::shared_ptr<FolderPath> level) -> Halcyra::Task<void> {
    std::optional<std::vector<std::shared_ptr<Imap::Folder>>> children;
    std::exception_ptr err;
    try {
      children = co_await remote_->list_child_folders_async(level, cancellable);
    } catch (const Glib::Error& e) {
      // I/O and IMAP errors, cancellation among them, end the whole walk. Other errors cost only
      // the level that failed: the walk goes on, but suspect tells the caller that folders may be
      // missing from the result.
      if (e.domain() == G_IO_ERROR || Imap::is_error(e)) {
        err = std::current_exception();
      } else {
        HLOG_DEBUG("Ignoring error listing child folders of %s: %s",
                   level ? level->to_string().c_str() : "root", e.what().c_str());
        suspect = true;
      }
    }
    if (err) std::rethrow_exception(err);
    if (children) pending.insert(pending.end(), children->rbegin(), children->rend());
  };
  co_await list(parent);
  while (!pending.empty()) {
    auto folder = pending.back();
    pending.pop_back();
    result.push_back(folder);
    // Asking only where children are possible spares the server a request for each folder known to
    // have none.
    if (is_possible(folder->get_properties()->get_has_children())) {
      auto path = folder->get_path();
      co_await list(path);
    }
  }
  co_return result;
}

// ---- Reconciliation

Halcyra::Task<void> GenericAccount::update_folders_async(ExistingMap existing, RemoteTree remote,
                                                         bool remote_suspect, FlagChanges asked_at,
                                                         Glib::RefPtr<Gio::Cancellable> cancellable) {
  auto hold = shared_from_this();
  std::vector<std::shared_ptr<FolderPath>> altered;
  for (auto& server_folder : remote) {
    auto it = existing.find(server_folder->get_path());
    // Folders without a match here are new and are dealt with below. The cast passes over matches
    // that are not server-backed folders of this engine.
    if (it == existing.end()) continue;
    auto known = std::dynamic_pointer_cast<MinimalFolder>(it->second);
    if (!known) continue;
    auto& server_props = server_folder->get_properties();
    // Contents are compared only for folders that may be opened, and before the store takes over
    // the server's values below, since the difference between the two is what marks a folder as
    // altered.
    if (is_possible(server_props->get_is_openable())) {
      auto& local_props = known->get_local_folder()->get_properties();
      if (local_props && server_props->have_contents_changed(*local_props, known->to_string()))
        altered.push_back(server_folder->get_path());
    }
    // Each folder has its own handler, so one that cannot be updated is logged and the rest still
    // get their turn.
    try {
      auto asked = asked_at.find(server_folder->get_path());
      // A path absent from the snapshot had no counted flag change when the server was asked, so
      // it stands for 0, as in get_flag_changes.
      const bool stale = is_server_unseen_stale(known, asked == asked_at.end() ? 0 : asked->second);
      co_await local_->update_folder_status_async(server_folder, false, false, stale, cancellable);
    } catch (const Glib::Error& e) {
      HLOG_DEBUG("Unable to update local folder %s with remote properties: %s",
                 server_folder->to_string().c_str(), e.what().c_str());
    }
    // The server's attribute only fills a gap: a type the folder already has, for instance from
    // ensure_special_folder_async, is not replaced.
    if (known->get_special_folder_type() == SpecialFolderType::NONE && server_props->get_attrs())
      known->set_special_folder_type(server_props->get_attrs()->get_special_folder_type());
  }

  // The set uses the store's path hash and equality because the default for shared pointers
  // compares addresses, and the server's paths are not the same objects as the local ones.
  std::unordered_set<std::shared_ptr<FolderPath>, ImapDB::Account::PathHash, ImapDB::Account::PathEqual>
      remote_paths;
  // With INBOX, Old and the outbox known here, and INBOX and New on the server, to_add gets New
  // and to_remove gets Old. The outbox is missing from the listing too, but its entry in
  // local_only_folders_ spares it.
  RemoteTree to_add;
  for (auto& server_folder : remote) {
    remote_paths.insert(server_folder->get_path());
    if (!existing.count(server_folder->get_path())) to_add.push_back(server_folder);
  }
  FolderList to_remove;
  for (auto& [path, folder] : existing)
    if (!remote_paths.count(path) && !local_only_folders_.count(path)) to_remove.push_back(folder);

  // The list keeps the depth-first order of the listing, so a new parent is cloned before its new
  // children.
  for (auto& folder : to_add) {
    try {
      co_await local_->clone_folder_async(folder, cancellable);
    } catch (const Glib::Error& e) {
      HLOG_DEBUG("Unable to add/remove folder %s to local store: %s", folder->get_path()->to_string().c_str(),
                 e.what().c_str());
    }
  }
  // The folders are read back from the store because the new folder objects are built over its
  // rows, not over the server's. One that cannot be read back is left out of the announcement.
  RowList rows;
  for (auto& folder : to_add) {
    try {
      auto path = folder->get_path();
      rows.push_back(co_await local_->fetch_folder_async(path, cancellable));
    } catch (const Glib::Error& e) {
      HLOG_DEBUG("Unable to fetch local folder after cloning: %s", e.what().c_str());
    }
  }
  FolderList added;
  for (auto& folder : build_folders(rows)) added.push_back(folder);

  FolderList removed;
  // After a listing error a missing folder may simply not have been listed, and removing it would
  // delete the local copy of a folder that still exists.
  if (remote_suspect) {
    HLOG_DEBUG("Skipping removing folders due to prior errors");
  } else {
    // Folders are announced as unavailable while their rows still exist, so users of them can let
    // go before the deletion begins.
    if (!to_remove.empty()) notify_folders_available_unavailable(std::nullopt, to_remove);
    // The longest paths come first, so a folder at length 3 is deleted before its parent at length
    // 2 and no parent goes while its children remain.
    std::stable_sort(to_remove.begin(), to_remove.end(), [](const auto& a, const auto& b) {
      return a->get_path()->get_path_length() > b->get_path()->get_path_length();
    });
    for (auto& folder : to_remove) {
      HLOG_DEBUG("Locally deleting removed folder %s", folder->to_string().c_str());
      try {
        auto path = folder->get_path();
        co_await local_->delete_folder_async(path, cancellable);
        // Only a deletion that succeeded is recorded; a folder whose deletion failed is neither
        // announced as removed nor dropped from server_folders_.
        removed.push_back(folder);
      } catch (const Glib::Error& e) {
        HLOG_DEBUG("Unable to locally delete removed folder %s: %s", folder->to_string().c_str(),
                   e.what().c_str());
      }
    }
    // A folder deleted locally leaves the map too: a server folder made again under its path later
    // gets a new folder object over its new row, not this one over the deleted row.
    for (auto& folder : removed) server_folders_.erase(folder->get_path());
  }
  if (!added.empty() || !removed.empty())
    notify_folders_added_removed(sort_by_path(added), sort_by_path(removed));

  std::vector<std::shared_ptr<FolderPath>> removed_paths;
  for (auto& folder : removed) removed_paths.push_back(folder->get_path());
  remote_->folders_removed(removed_paths);

  // Altered folders are reported after the additions and removals. The paths are looked up in
  // existing, which is not changed during the reconciliation, so the objects reported are those
  // from before the refresh.
  if (!altered.empty()) {
    FolderList altered_folders;
    for (auto& path : altered) {
      auto it = existing.find(path);
      if (it == existing.end())
        HLOG_DEBUG("Unable to report %s altered: no local representation", path->to_string().c_str());
      else
        altered_folders.push_back(it->second);
    }
    if (!altered_folders.empty()) notify_folders_contents_altered(altered_folders);
  }

  // Only a listing that went through says which folders the server has: one that failed (a
  // certificate whose pin is still being read, say) would have a folder made that is already there.
  if (remote_suspect) co_return;
  // A special folder that cannot be found or made does not fail the refresh: the error is logged,
  // unless it is a cancellation, and the refresh still counts as complete.
  try {
    co_await ensure_special_folders_async(cancellable);
  } catch (const Glib::Error& e) {
    if (!Halcyra::is_cancelled(e)) HLOG_WARNING("Unable to ensure special folders: %s", e.what().c_str());
  }
}

// ---- Special folders

Halcyra::Task<std::shared_ptr<MinimalFolder>> GenericAccount::ensure_special_folder_async(
    SpecialFolderType type, Glib::RefPtr<Gio::Cancellable> cancellable) {
  // The search goes from cheap to costly: a folder already marked with the type, then the path
  // remembered in the settings, then a match by name. The path so found is looked up among the
  // known folders, then in the store, and is created on the server only if neither supplies it.
  auto hold = shared_from_this();
  if (auto special = std::dynamic_pointer_cast<MinimalFolder>(get_special_folder(type))) co_return special;

  auto information = get_information();
  auto path = information->get_special_folder_path(type);
  if (path) {
    HLOG_DEBUG("Previously used %s for special folder %s", path->to_string().c_str(),
               special_value_name(type));
  } else {
    auto names = get_mailbox_search_names()[type];
    // The server's own path of a folder named like the candidate but for case: choosing the
    // candidate's spelling would create a second folder beside the user's.
    auto server_match = [&](const std::shared_ptr<FolderPath>& candidate) -> std::shared_ptr<FolderPath> {
      // An exact match wins over one that differs in case, so with both "Sent" and "sent" on the
      // server the candidate "Sent" gets its own spelling.
      if (auto exact = server_folders_.find(candidate); exact != server_folders_.end()) return exact->first;
      for (auto& [key, folder] : server_folders_)
        if (FolderPath::compare_normalized_ci(*key, *candidate) == 0) return key;
      return nullptr;
    };
    // All names are tried at the top level before any is tried below INBOX. With "Sent" and "Sent
    // Mail" as names, a top-level "Sent Mail" is chosen over a "Sent" under INBOX. The loops stop
    // at the first path found.
    for (auto it = names.begin(); !path && it != names.end(); ++it)
      path = server_match(Imap::FolderRoot::create(*it));
    auto inbox = Imap::FolderRoot::create("INBOX");
    for (auto it = names.begin(); !path && it != names.end(); ++it)
      path = server_match(inbox->get_child(*it));
    // With no match the most usual name is used at the top level.
    if (!path) path = Imap::FolderRoot::create(names.empty() ? std::string() : names.front());
    // The choice is stored before the folder is known to exist, so if the creation below fails,
    // the next attempt takes the same path without searching again.
    information->set_special_folder_path(type, path);
    co_await information->store_async(cancellable);
  }

  std::shared_ptr<MinimalFolder> folder;
  auto it = server_folders_.find(path);
  // Before the first folder refresh of a run the map holds only what was asked for: a folder the
  // store knows is used as it is unless the server says it is gone (then it is made again). A server
  // that cannot be asked cannot make one either. The server is asked itself: the remote account knows
  // only the folders listed so far this run.
  if (it == server_folders_.end() && co_await local_->folder_exists_async(path, cancellable)) {
    // Only a NOT_FOUND answer proves the folder gone. Any other failure, such as a lost
    // connection, leaves this true and the stored folder is used; a cancellation is passed on.
    bool on_server = true;
    try {
      co_await remote_->fetch_folder_async(path, nullptr, cancellable);
    } catch (const Glib::Error& e) {
      if (Halcyra::is_cancelled(e)) throw;
      if (is_engine_error(e, EngineError::NOT_FOUND)) on_server = false;
    }
    if (on_server) {
      auto stored = std::dynamic_pointer_cast<MinimalFolder>(co_await fetch_folder_async(path, cancellable));
      // The map is searched again after the waits, this time with the path of the folder just
      // fetched.
      if (stored) it = server_folders_.find(stored->get_path());
    }
  }
  if (it != server_folders_.end()) {
    HLOG_DEBUG("Promoting %s to special folder %s", path->to_string().c_str(), special_value_name(type));
    folder = it->second;
  } else {
    HLOG_DEBUG("Creating %s to use as special folder %s", path->to_string().c_str(),
               special_value_name(type));
    co_await remote_->create_folder_async(path, cancellable);
    // Creation only makes the folder on the server; fetching it afterwards gives the object to
    // mark and return. The cast gives null when the result is not a server-backed folder, and that
    // is raised as an error.
    folder = std::dynamic_pointer_cast<MinimalFolder>(co_await fetch_folder_async(path, cancellable));
    if (!folder)
      raise_engine_error(
          EngineError::NOT_FOUND,
          Halcyra::format("%s: %s is not a server folder", to_string().c_str(), path->to_string().c_str()));
  }
  // The type is set only when a folder is in hand, so a failed creation leaves no folder marked.
  folder->set_special_folder_type(type);
  co_return folder;
}

Halcyra::Task<void> GenericAccount::ensure_special_folders_async(Glib::RefPtr<Gio::Cancellable> cancellable) {
  // The types are handled one after another, so each search sees the folders the earlier ones
  // added. The first error ends the loop and leaves the later types for another refresh.
  for (auto type : REQUIRED_TYPES) co_await ensure_special_folder_async(type, cancellable);
}

Halcyra::Task<std::shared_ptr<Folder>> GenericAccount::get_required_special_folder_async(
    SpecialFolderType type, Glib::RefPtr<Gio::Cancellable> cancellable) {
  // Types outside the list, such as INBOX or OUTBOX, are refused before anything else is looked
  // at, since there are no names by which to find or create them.
  if (std::find(std::begin(REQUIRED_TYPES), std::end(REQUIRED_TYPES), type) == std::end(REQUIRED_TYPES))
    raise_engine_error(
        EngineError::INVALID_ARGUMENT,
        Halcyra::format("Invalid special folder type %s passed to get_required_special_folder_async",
                        special_value_name(type)));
  check_open();
  co_return co_await ensure_special_folder_async(type, std::move(cancellable));
}

}  // namespace Mirel::ImapEngine
