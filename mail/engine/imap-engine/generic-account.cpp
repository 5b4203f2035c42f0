/*
 * Opens, closes and rebuilds an IMAP account that pairs a local store with a remote session side,
 * and hands out one folder object per server path. Opening goes store first, then credentials and
 * remote, then journal, outbox and search folder; only after that does the account count as open
 * and ask for a folder refresh. Folder requests are answered from the store where possible, and
 * what is fetched from the server is written there first, so folder objects are built from stored
 * rows. Folders announced as available have their email signals repeated as account signals until
 * they are announced as unavailable. Closing withdraws the folders, lets pending work drain, then
 * shuts both halves down. The open flag guards the folder calls, and coroutines suspend between
 * steps, so state may change across each co_await.
 */
#include "mail/engine/imap-engine/generic-account.h"

#include <algorithm>

#include "common/awaiters.h"
#include "common/log.h"
#include "common/printf.h"
#include "mail/engine/api/account-information.h"
#include "mail/engine/api/credentials.h"
#include "mail/engine/api/endpoint.h"
#include "mail/engine/api/engine-error.h"
#include "mail/engine/api/engine.h"
#include "mail/engine/api/interval-progress-monitor.h"
#include "mail/engine/api/reentrant-progress-monitor.h"
#include "mail/engine/api/simple-progress-monitor.h"
#include "mail/engine/db/database-error.h"
#include "mail/engine/imap-db/folder.h"
#include "mail/engine/imap-engine/minimal-folder.h"
#include "mail/engine/imap-engine/replay-journal.h"
#include "mail/engine/imap/api/imap-account.h"
#include "mail/engine/imap/api/imap-folder.h"
#include "mail/engine/imap/transport/client-session-manager.h"
#include "mail/engine/nonblocking/mutex.h"
#include "mail/engine/util/util-files.h"

namespace Mirel::ImapEngine {

GenericAccount::GenericAccount(std::string name, std::shared_ptr<AccountInformation> information,
                               bool can_support_archive, std::shared_ptr<Imap::Account> remote,
                               std::shared_ptr<ImapDB::Account> local)
    : Account(std::move(name), std::move(information), can_support_archive),
      remote_(std::move(remote)),
      local_(std::move(local)),
      journal_lock_(Nonblocking::Mutex::create()) {
  // The monitors come from the member local_, since the parameter local has already been moved
  // from by the time the body runs. Progress in the store thus shows up on the account without any
  // forwarding.
  set_search_upgrade_monitor(local_->get_search_index_monitor());
  set_db_upgrade_monitor(local_->get_upgrade_monitor());
  set_db_vacuum_monitor(local_->get_vacuum_monitor());
  set_sending_monitor(local_->get_sending_monitor());
  set_opening_monitor(ReentrantProgressMonitor::create(ProgressType::ACTIVITY));
}

// Kept apart from the constructor because shared_from_this() needs an object already owned by a
// shared_ptr; called any earlier it throws std::bad_weak_ptr. The handlers hold a weak pointer, so
// a signal connection does not keep the account alive, and each one locks it before touching the
// account.
void GenericAccount::init() {
  std::weak_ptr<GenericAccount> weak = std::static_pointer_cast<GenericAccount>(shared_from_this());
  connections_ += remote_->signal_login_failed().connect([weak](const std::shared_ptr<Credentials>&) {
    if (auto self = weak.lock()) self->on_login_failed();
  });
  // A connection refused, timed out or without a route says the server cannot be reached; a refused
  // certificate or login is another matter.
  if (const auto& sessions = remote_->get_session_manager()) {
    connections_ += sessions->signal_connect_failed().connect([weak](const Glib::Error& e) {
      auto self = weak.lock();
      // Cancellation is itself a G_IO_ERROR code, so it has to be ruled out before the domain
      // test; otherwise a cancelled connect would mark the server unreachable. TLS errors have a
      // domain of their own and leave the flag as it was.
      if (self && !Halcyra::is_cancelled(e) && (e.domain() == G_IO_ERROR || e.domain() == G_RESOLVER_ERROR))
        self->set_is_server_reachable(false);
    });
    connections_ +=
        sessions->signal_session_created().connect([weak](const std::shared_ptr<Imap::ClientSession>&) {
          if (auto self = weak.lock()) {
            // A session that came up proves the server reachable, so the flag is set before
            // on_session_created() runs and that method sees the new state.
            self->set_is_server_reachable(true);
            self->on_session_created();
          }
        });
  }
  // A certificate the client accepts only once it has looked it up (a pin) fails the connection that
  // presented it, and with it the folder list asked for then: the list is asked for again at once
  // rather than at the next interval.
  connections_ += get_information()->get_imap_endpoint()->signal_trust_untrusted_host_changed().connect([weak] {
    auto self = weak.lock();
    // A change to anything but TRUE_ gives no reason to ask again, and a closed account has no
    // refresh to repeat, as opening schedules its own.
    if (!self || !self->opened_ ||
        self->get_information()->get_imap_endpoint()->get_trust_untrusted_host() != Trillian::TRUE_)
      return;
    if (self->folder_refresh_running_)
      self->folder_refresh_again_ = true;
    else
      self->reschedule_folder_refresh(true);
  });
}

GenericAccount::~GenericAccount() = default;

void GenericAccount::check_open() const {
  if (!opened_)
    raise_engine_error(EngineError::NOT_OPEN, Halcyra::format("Account %s not opened", to_string().c_str()));
}

void GenericAccount::raise_unsupported(const char* what) const {
  raise_engine_error(EngineError::UNSUPPORTED,
                     Halcyra::format("%s: %s is not available", to_string().c_str(), what));
}

// ---- Open and close

Halcyra::Task<void> GenericAccount::open_async(Glib::RefPtr<Gio::Cancellable> cancellable) {
  // Tested before the progress monitor starts, so a refused open causes no start or finish
  // notification.
  if (opened_)
    raise_engine_error(EngineError::ALREADY_OPEN,
                       Halcyra::format("Account %s already opened", to_string().c_str()));
  auto& monitor = get_opening_monitor();
  monitor->notify_start();
  // The exception is parked instead of left to propagate, so that notify_finish() pairs with
  // notify_start() on success and failure alike; the caller still receives the original exception
  // afterwards.
  std::exception_ptr err;
  try {
    co_await internal_open_async(std::move(cancellable));
  } catch (...) {
    err = std::current_exception();
  }
  monitor->notify_finish();
  if (err) std::rethrow_exception(err);
}

namespace {
// The store's own failures as the engine reports them to the client.
std::exception_ptr translate_local_open_error(const std::exception_ptr& err) {
  try {
    std::rethrow_exception(err);
  } catch (const Glib::Error& e) {
    if (database_error_domain().matches(e)) {
      switch (DatabaseError(e.code())) {
        case DatabaseError::CORRUPT:
          return std::make_exception_ptr(make_engine_error(EngineError::DATABASE_DAMAGED, e.what()));
        case DatabaseError::ACCESS:
          return std::make_exception_ptr(make_engine_error(EngineError::DATABASE_NOT_ACCESSIBLE, e.what()));
        case DatabaseError::SCHEMA_VERSION:
          return std::make_exception_ptr(make_engine_error(EngineError::DATABASE_TOO_NEW, e.what()));
        default:
          break;
      }
    }
  } catch (...) {
  }
  return err;
}
}  // namespace

Halcyra::Task<void> GenericAccount::internal_open_async(Glib::RefPtr<Gio::Cancellable> cancellable) {
  auto schema_dir = schema_dir_;
  // A directory given through set_schema_dir() takes precedence over the engine's "sql" folder.
  // With neither present, the store is opened with a null schema directory.
  if (!schema_dir) {
    auto& resource_dir = Engine::get_instance()->get_resource_dir();
    if (resource_dir) schema_dir = resource_dir->get_child("sql");
  }
  std::exception_ptr err;
  try {
    auto settings_dir = get_information()->get_settings_dir();
    co_await local_->open_async(settings_dir, schema_dir, cancellable);
  } catch (...) {
    err = translate_local_open_error(std::current_exception());
  }
  // Leaves before the remote half is touched: a store that failed to open needs no closing here,
  // and no password is asked for on its behalf.
  if (err) std::rethrow_exception(err);

  // From here on a failure closes the store again, so the next open starts from a closed store.
  try {
    auto& credentials = get_information()->get_imap_credentials();
    // Passwords are fetched only when the credentials are missing or incomplete. The returned bool
    // is not used, so the remote open is attempted either way and its outcome decides.
    if (!credentials || !credentials->is_complete())
      co_await get_information()->fetch_passwords_async(ServiceFlag::IMAP, false);
    co_await remote_->open_async(cancellable);
  } catch (...) {
    err = std::current_exception();
  }
  // The clean-up sits outside the handler because C++ does not allow co_await inside a catch
  // block. A Glib::Error from closing the store is only logged, so the caller sees why the open
  // failed and not why the clean-up did.
  if (err) {
    try {
      co_await local_->close_async(cancellable);
    } catch (const Glib::Error& e) {
      HLOG_DEBUG("%s: Unable to close the local store after a failed open: %s", to_string().c_str(),
                 e.what().c_str());
    }
    std::rethrow_exception(err);
  }

  journal_ =
      ReplayJournal::open(get_information()->get_settings_dir()->get_child("replay-journal")->get_path());
  // Entries left by an earlier run count at once: with three still in the journal, the account
  // reports three unconfirmed changes before the user does anything. Later changes arrive through
  // the signal connected next.
  set_unconfirmed_change_count(int(journal_->get_entries().size()));
  connections_ += journal_->signal_changed().connect(
      [this] { set_unconfirmed_change_count(int(journal_->get_entries().size())); });
  // The outbox starts sending at once, so it is made only for an account that is really open.
  open_outbox();
  open_search_folder();
  // Set before the notifications, so that a handler of the opened signal can already call methods
  // guarded by check_open().
  opened_ = true;
  notify_opened();
  // Only local-only folders are announced here. Server folders are announced by build_folders() as
  // their objects are created, which the refresh requested below sets going.
  FolderList local_only;
  for (auto& [path, folder] : local_only_folders_) local_only.push_back(folder);
  notify_folders_available_unavailable(sort_by_path(local_only), std::nullopt);
  reschedule_folder_refresh(true);
}

Halcyra::Task<void> GenericAccount::close_async(Glib::RefPtr<Gio::Cancellable> cancellable) {
  if (!opened_) co_return;
  // The folders are withdrawn while the account still counts as open and the maps are still
  // filled, so handlers can look things up. The same call drops their signal relays.
  FolderList local_only, server;
  for (auto& [path, folder] : local_only_folders_) local_only.push_back(folder);
  for (auto& [path, folder] : server_folders_) server.push_back(folder);
  notify_folders_available_unavailable(std::nullopt, sort_by_path(local_only));
  notify_folders_available_unavailable(std::nullopt, sort_by_path(server));

  co_await close_outbox_async();
  // A folder closed just before (its last user gone) flushes its replay queue in the background: the
  // store and the sessions stay until that is over, so what the user did reaches the server now
  // instead of waiting in the journal for the next start.
  MinimalFolderList closing;
  // Iterates over a copy, since server_folders_ may change while a co_await is suspended and that
  // could invalidate the map's iterators. The copy also keeps each folder alive until its wait is
  // over.
  for (auto& [path, folder] : server_folders_) closing.push_back(folder);
  for (auto& folder : closing) co_await folder->wait_for_close_under_way_async();
  // Each half has its own error slot, so a failure in the store does not stop the remote side from
  // being closed. The errors are raised only after the state is reset and the closed signal sent;
  // if both fail, the remote one is dropped.
  std::exception_ptr local_err, remote_err;
  try {
    co_await local_->close_async(cancellable);
  } catch (...) {
    local_err = std::current_exception();
  }
  try {
    co_await remote_->close_async(cancellable);
  } catch (...) {
    remote_err = std::current_exception();
  }
  server_folders_.clear();
  local_only_folders_.clear();
  search_folder_.reset();
  folders_known_ = false;
  opened_ = false;
  notify_closed();
  if (local_err) std::rethrow_exception(local_err);
  if (remote_err) std::rethrow_exception(remote_err);
}

Halcyra::Task<void> GenericAccount::rebuild_async(Glib::RefPtr<Gio::Cancellable> cancellable) {
  if (opened_) raise_engine_error(EngineError::ALREADY_OPEN, "Account cannot be open during rebuild");
  HLOG_MESSAGE("%s: Rebuilding account local data", to_string().c_str());
  Glib::RefPtr<Gio::File> db_file, attachments_dir;
  ImapDB::Account::get_imap_db_storage_locations(get_information()->get_settings_dir(), db_file,
                                                 attachments_dir);
  // Each item is checked for existence first, so a rebuild also works when one of them is already
  // gone, as after an earlier rebuild that stopped halfway. If removing the database throws, the
  // attachments are left untouched.
  bool db_exists = co_await Files::query_exists_async(db_file, cancellable);
  if (db_exists) {
    HLOG_MESSAGE("%s: Deleting database file %s...", to_string().c_str(), db_file->get_path().c_str());
    db_file->remove();
  }
  bool attachments_exist = co_await Files::query_exists_async(attachments_dir, cancellable);
  if (attachments_exist) {
    HLOG_MESSAGE("%s: Deleting attachments directory %s...", to_string().c_str(),
                 attachments_dir->get_path().c_str());
    co_await Files::recursive_delete_async(attachments_dir, cancellable);
  }
  HLOG_MESSAGE("%s: Rebuild complete", to_string().c_str());
}

void GenericAccount::on_login_failed() {
  // Several sessions can fail their login for the same bad password; while one prompt is running,
  // further failures are ignored, so the user is asked once.
  if (credentials_prompt_running_) return;
  credentials_prompt_running_ = true;
  Halcyra::spawn(do_login_failed_async(std::static_pointer_cast<GenericAccount>(shared_from_this())),
                 "GenericAccount.do_login_failed_async");
}

// A static coroutine that takes the account as a shared_ptr parameter: the coroutine frame owns
// it, so the account outlives the prompt even if its other owners let go meanwhile.
Halcyra::Task<void> GenericAccount::do_login_failed_async(std::shared_ptr<GenericAccount> self) {
  bool obtained = false;
  try {
    obtained = co_await self->get_information()->fetch_passwords_async(ServiceFlag::IMAP, true);
  } catch (const Glib::Error& e) {
    HLOG_DEBUG("Error prompting for IMAP password: %s", e.what().c_str());
  }
  // False both when the prompt ended without a password and when it raised a Glib::Error, so
  // either way the client hears of the login problem. The flag is cleared only after the report,
  // which keeps a failure signalled during it from starting another prompt.
  if (!obtained) self->notify_report_problem(AccountProblem::RECV_EMAIL_LOGIN_FAILED, std::nullopt);
  self->credentials_prompt_running_ = false;
}

// ---- Folders

Account::FolderList GenericAccount::list_folders() const {
  check_open();
  FolderList folders;
  // The maps are unordered, so the list has no useful order beyond server folders coming before
  // local-only ones; callers that need an order must sort.
  for (auto& [path, folder] : server_folders_) folders.push_back(folder);
  for (auto& [path, folder] : local_only_folders_) folders.push_back(folder);
  return folders;
}

Account::FolderList GenericAccount::list_matching_folders(const std::shared_ptr<FolderPath>& parent) const {
  check_open();
  FolderList folders;
  for (auto& [path, folder] : server_folders_) {
    auto folder_parent = path->get_parent();
    // Without a parent, the top-level folders match, those whose path has no parent. Otherwise
    // only direct children do: for parent A, the folder A/B matches but A/B/C does not. Paths are
    // compared by value, not by pointer, and local-only folders are not considered.
    bool matches = parent ? folder_parent && *folder_parent == *parent : !folder_parent;
    if (matches) folders.push_back(folder);
  }
  return sort_by_path(folders);
}

std::shared_ptr<ContactStore> GenericAccount::get_contact_store() const {
  return local_->get_contact_store();
}

Halcyra::Task<bool> GenericAccount::folder_exists_async(std::shared_ptr<FolderPath> path,
                                                        Glib::RefPtr<Gio::Cancellable> cancellable) {
  check_open();
  bool stored = co_await local_->folder_exists_async(path, cancellable);
  // The server is asked only when the store does not know the path, so a stored folder is reported
  // as existing without checking that the server still has it.
  if (!stored) stored = co_await remote_->folder_exists_async(path, cancellable);
  co_return stored;
}

Halcyra::Task<std::shared_ptr<Folder>> GenericAccount::fetch_folder_async(
    std::shared_ptr<FolderPath> path, Glib::RefPtr<Gio::Cancellable> cancellable) {
  check_open();
  // Held in the coroutine frame so the account survives the suspensions below.
  auto self = std::static_pointer_cast<GenericAccount>(shared_from_this());
  if (auto it = local_only_folders_.find(path); it != local_only_folders_.end()) co_return it->second;
  std::shared_ptr<ImapDB::Folder> row;
  std::exception_ptr err;
  try {
    row = co_await local_->fetch_folder_async(path, cancellable);
  } catch (const Glib::Error& e) {
    // NOT_FOUND merely means the folder is not stored yet and leads on to the server; other store
    // errors are passed to the caller without asking the server.
    if (!is_engine_error(e, EngineError::NOT_FOUND)) err = std::current_exception();
  }
  if (err) std::rethrow_exception(err);
  if (row) co_return build_folder(row);

  // Stored from the top down, so each level finds its parent's row.
  for (int i = 0; i < path->get_path_length(); ++i) {
    auto ancestor = path->get_folder_at(i);
    bool stored = co_await local_->folder_exists_async(ancestor);
    if (stored) continue;
    auto fetched = co_await remote_->fetch_folder_async(ancestor, nullptr, cancellable);
    co_await local_->clone_folder_async(fetched.folder, cancellable);
  }
  // Read back from the store because build_folder() works on a stored row, not on the server's
  // folder object.
  row = co_await local_->fetch_folder_async(path, cancellable);
  co_return build_folder(row);
}

Halcyra::Task<std::shared_ptr<Imap::Folder>> GenericAccount::fetch_detached_folder_async(
    std::shared_ptr<FolderPath> path, Glib::RefPtr<Gio::Cancellable> cancellable) {
  check_open();
  if (local_only_folders_.count(path))
    raise_engine_error(EngineError::NOT_FOUND,
                       Halcyra::format("%s: path %s points to local-only folder, not IMAP",
                                       to_string().c_str(), path->to_string().c_str()));
  co_return co_await remote_->fetch_unrecycled_folder_async(path, cancellable);
}

// The result may differ in order from the rows: for new A, known B and new C it is B, A, C.
// Callers must match folders by path, not by position.
GenericAccount::MinimalFolderList GenericAccount::build_folders(const RowList& rows) {
  MinimalFolderList result;
  RowList to_build;
  for (auto& row : rows) {
    auto it = server_folders_.find(row->get_path());
    if (it != server_folders_.end())
      result.push_back(it->second);
    else
      to_build.push_back(row);
  }
  FolderList built;
  for (auto& row : to_build) {
    auto folder = new_folder(row->get_path(), remote_, local_, row);
    // Registered before the announcement below, so a handler that lists or fetches folders gets
    // this same object. New folders are announced together in one sorted notification, and none is
    // sent when every row was already known.
    server_folders_[folder->get_path()] = folder;
    built.push_back(folder);
    result.push_back(folder);
  }
  if (!built.empty()) notify_folders_available_unavailable(sort_by_path(built), std::nullopt);
  return result;
}

std::shared_ptr<MinimalFolder> GenericAccount::build_folder(const std::shared_ptr<ImapDB::Folder>& row) {
  // One row yields exactly one folder, known or new, so front() is valid.
  return build_folders({row}).front();
}

void GenericAccount::notify_folders_available_unavailable(const std::optional<FolderList>& available,
                                                          const std::optional<FolderList>& unavailable) {
  // The base class announces first and the relays are connected afterwards, so email signals a
  // folder emits during the announcement are not repeated by the account.
  Account::notify_folders_available_unavailable(available, unavailable);
  std::weak_ptr<GenericAccount> weak = std::static_pointer_cast<GenericAccount>(shared_from_this());
  if (available) {
    for (auto& folder : *available) {
      auto relay = std::make_unique<Halcyra::Connections>();
      std::weak_ptr<Folder> weak_folder = folder;
      // Builds a handler for any signal that carries an id list; the member pointer says which
      // notification to raise. Calling a virtual method through it still dispatches dynamically,
      // so the overrides that also schedule an unseen-count refresh are reached. Both ends are
      // weak, so a relay keeps neither the account nor the folder alive.
      auto ids_relay =
          [weak, weak_folder](void (GenericAccount::*notify)(const std::shared_ptr<Folder>&, const IdList&)) {
            return [weak, weak_folder, notify](const IdList& ids) {
              auto self = weak.lock();
              auto f = weak_folder.lock();
              if (self && f) ((*self).*notify)(f, ids);
            };
          };
      *relay += folder->signal_email_appended().connect(ids_relay(&GenericAccount::notify_email_appended));
      *relay += folder->signal_email_inserted().connect(ids_relay(&GenericAccount::notify_email_inserted));
      *relay += folder->signal_email_removed().connect(ids_relay(&GenericAccount::notify_email_removed));
      *relay += folder->signal_email_locally_complete().connect(
          ids_relay(&GenericAccount::notify_email_locally_complete));
      *relay += folder->signal_email_flags_changed().connect([weak, weak_folder](const FlagMap& map) {
        auto self = weak.lock();
        auto f = weak_folder.lock();
        if (self && f) self->notify_email_flags_changed(f, map);
      });
      // Keyed by the folder's address, so two objects for equal paths would have separate relays.
      // The entry goes when that same object is announced as unavailable; a folder without an
      // entry is simply ignored by erase().
      relays_[folder.get()] = std::move(relay);
    }
  }
  if (unavailable)
    for (auto& folder : *unavailable) relays_.erase(folder.get());
}

}  // namespace Mirel::ImapEngine
