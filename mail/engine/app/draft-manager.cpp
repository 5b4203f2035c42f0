#include "mail/engine/app/draft-manager.h"

#include <glibmm/fileutils.h>
#include <glibmm/keyfile.h>
#include <glibmm/main.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <set>
#include <unordered_set>

#include "common/awaiters.h"
#include "common/connections.h"
#include "common/log.h"
#include "common/time-scale.h"
#include "mail/engine/api/account-information.h"
#include "mail/engine/api/email.h"
#include "mail/engine/api/engine-error.h"
#include "mail/engine/common/logging.h"
#include "mail/engine/rfc822/rfc822-date.h"
#include "mail/engine/rfc822/rfc822-message-id.h"
#include "mail/engine/rfc822/rfc822-message.h"
#include "mail/engine/rfc822/rfc822-subject.h"

namespace Mirel::App {

namespace {
#define PLAIN_DEBUG(...) MIREL_LOG_DEBUG(LoggingFlag::NONE, __VA_ARGS__)

// The open managers of this process, whose drafts a recovery leaves alone.
std::vector<const DraftManager*>& live_managers() {
  static std::vector<const DraftManager*> live;
  return live;
}

// How the record names a stored draft: its identifier's full text (the local row and its UID), which
// no other message of the folder shares.
std::string id_key(const std::shared_ptr<EmailIdentifier>& id) { return id ? id->to_string() : std::string(); }

std::string drafts_record_path(const Account& account) {
  auto& info = account.get_information();
  if (!info || !info->get_settings_dir()) return {};
  return info->get_settings_dir()->get_child("drafts")->get_path();
}

// The record as it is on disk; empty when there is none or it cannot be read (then it is set aside,
// so a damaged file never stops a draft from being saved).
Glib::KeyFile read_record(const std::string& path) {
  Glib::KeyFile file;
  if (path.empty() || !Glib::file_test(path, Glib::FILE_TEST_EXISTS)) return file;
  try {
    file.load_from_file(path);
  } catch (const Glib::Error& err) {
    HLOG_WARNING("Drafts record %s unreadable, set aside: %s", path.c_str(), err.what().c_str());
    std::rename(path.c_str(), (path + ".broken").c_str());
    return Glib::KeyFile();
  }
  return file;
}

void write_record(const std::string& path, Glib::KeyFile& file) {
  try {
    if (file.get_groups().empty()) {
      std::remove(path.c_str());
      return;
    }
    // Written to a temp file and renamed over the old one.
    Glib::file_set_contents(path, file.to_data());
  } catch (const Glib::Error& err) {
    HLOG_WARNING("Unable to write the drafts record %s: %s", path.c_str(), err.what().c_str());
  }
}

std::vector<std::string> string_list(Glib::KeyFile& file, const Glib::ustring& group, const char* key) {
  std::vector<std::string> list;
  if (!file.has_key(group, key)) return list;
  for (const auto& item : file.get_string_list(group, key)) list.push_back(item.raw());
  return list;
}

std::string subject_of(const std::shared_ptr<RFC822::Subject>& subject) {
  return subject ? subject->get_value() : std::string();
}

// "<id>", as a listed email gives it; empty for a message without one.
std::string message_id_of(const RFC822::Message& message) {
  const char* id = g_mime_message_get_message_id(message.get_gmime_message());
  return id && *id ? RFC822::MessageID(id).get_value() : std::string();
}
}  // namespace

std::string to_string(DraftManager::DraftState state) {
  switch (state) {
    case DraftManager::DraftState::NOT_STORED:
      return "not-stored";
    case DraftManager::DraftState::STORING:
      return "storing";
    case DraftManager::DraftState::STORED:
      return "stored";
    case DraftManager::DraftState::ERROR:
      return "error";
  }
  return "";
}

DraftManager::DraftManager(std::shared_ptr<Account> account) : account_(std::move(account)) {}

DraftManager::~DraftManager() { std::erase(live_managers(), this); }

std::string DraftManager::record_path() const { return drafts_record_path(*account_); }

void DraftManager::save_record() {
  if (session_.empty()) return;
  const auto path = record_path();
  if (path.empty()) return;
  auto file = read_record(path);
  const auto& current = get_current_draft_id();
  std::vector<Glib::ustring> gone;
  for (const auto& id : pending_removals_) gone.push_back(id_key(id));
  if (discard_requested_ && current) gone.push_back(id_key(current));
  // After a close the stored version is the user's draft, unless a newer one is still on its way
  // to the server (in the account's journal): that one replaces it at the next start.
  const bool keeps = !discard_requested_ && current && (get_is_open() || storing_);
  if (gone.empty() && !keeps && !storing_) {
    if (file.has_group(session_)) file.remove_group(session_);
  } else {
    if (keeps)
      file.set_string(session_, "keep", id_key(current));
    else if (file.has_group(session_) && file.has_key(session_, "keep"))
      file.remove_key(session_, "keep");
    file.set_string_list(session_, "remove", gone);
    for (const char* key : {"storing-date", "storing-subject", "storing-message-id", "storing-discarded"})
      if (file.has_group(session_) && file.has_key(session_, key)) file.remove_key(session_, key);
    if (storing_ && (storing_->get_date() || !message_id_of(*storing_).empty())) {
      if (storing_->get_date())
        file.set_int64(session_, "storing-date", storing_->get_date()->get_value().to_unix());
      file.set_string(session_, "storing-subject", subject_of(storing_->get_subject()));
      if (auto id = message_id_of(*storing_); !id.empty()) file.set_string(session_, "storing-message-id", id);
      // Sent or discarded before it reached the server: gone as soon as it arrives.
      if (discard_requested_ || storing_discarded_) file.set_boolean(session_, "storing-discarded", true);
    }
  }
  write_record(path, file);
}

std::string DraftManager::to_string() const { return account_->to_string() + " DraftManager"; }

void DraftManager::check_open() const {
  if (!get_is_open()) raise_engine_error(EngineError::NOT_OPEN, to_string() + " is not open");
}

Halcyra::Task<void> DraftManager::open_async(std::shared_ptr<EmailIdentifier> initial_draft_id,
                                             Glib::RefPtr<Gio::Cancellable> cancellable) {
  if (get_is_open()) raise_engine_error(EngineError::ALREADY_OPEN, to_string() + " is already open");
  if (was_opened_) raise_engine_error(EngineError::UNSUPPORTED, to_string() + " cannot be re-opened");
  was_opened_ = true;
  auto self = shared_from_this();
  current_draft_id_.set(initial_draft_id);
  if (initial_draft_id) draft_state_.set(DraftState::STORED);

  auto folder = co_await account_->get_required_special_folder_async(SpecialFolderType::DRAFTS, cancellable);
  if (!folder) raise_engine_error(EngineError::NOT_FOUND, to_string() + ": No drafts folder found");
  auto* create = dynamic_cast<FolderSupportCreate*>(folder.get());
  auto* remove = dynamic_cast<FolderSupportRemove*>(folder.get());
  if (!create || !remove)
    raise_engine_error(EngineError::UNSUPPORTED, to_string() + ": Drafts folder " + folder->to_string() +
                                                     " does not support create and remove");
  drafts_folder_ = folder;
  create_support_ = create;
  remove_support_ = remove;
  folder_closed_ = folder->signal_closed().connect(sigc::mem_fun(*this, &DraftManager::on_folder_closed));

  co_await folder->open_async(FolderOpenFlags::NONE, cancellable);
  if (folder->get_properties()->get_create_never_returns_id()) {
    try {
      co_await folder->close_async();
    } catch (const Glib::Error&) {
    }
    raise_engine_error(EngineError::UNSUPPORTED, to_string() + ": Drafts folder " + folder->to_string() +
                                                     " does not return created mail ID");
  }
  gchar* session = g_uuid_string_random();
  session_ = session;
  g_free(session);
  live_managers().push_back(this);
  Halcyra::spawn(operation_loop_async(self), "draft manager loop");
  is_open_.set(true);
  save_record();
}

DraftManager::SemaphorePtr DraftManager::update(std::shared_ptr<RFC822::Message> draft,
                                                std::shared_ptr<EmailFlags> flags,
                                                std::optional<Glib::DateTime> date_received) {
  check_open();
  return submit_push(std::move(draft), std::move(flags), std::move(date_received));
}

DraftManager::SemaphorePtr DraftManager::discard() {
  check_open();
  return submit_push(nullptr, nullptr, std::nullopt);
}

DraftManager::SemaphorePtr DraftManager::submit_push(std::shared_ptr<RFC822::Message> draft,
                                                     std::shared_ptr<EmailFlags> flags,
                                                     std::optional<Glib::DateTime> date_received) {
  if (draft && get_discard_on_close()) {
    versions_dropped_.set(get_versions_dropped() + 1);
    dropped_.emit(draft);
    return nullptr;
  }
  // Recorded at once: a discard (of a sent message above all) the program does not live to carry
  // out is carried out at the next start.
  if (!draft && !discard_requested_) {
    discard_requested_ = true;
    save_record();
  }
  // A version that has waited a while for a server that is away gives way: the newest is the one
  // the server should get, also after a crash (its journal entry is written once its turn comes). One
  // that a discard overtakes gives way at once: nothing of it may reach the server later (the composer
  // discards the draft of a message it has sent).
  if (storing_cancellable_ && drafts_folder_ && drafts_folder_->get_open_state() != FolderOpenState::BOTH &&
      (!draft ||
       g_get_monotonic_time() - storing_since_ >= int64_t(Halcyra::scaled_ms(supersede_after_msec_)) * 1000))
    storing_cancellable_->cancel();
  // At most one push waits: a newer one takes its place.
  auto revoked =
      mailbox_.revoke_matching([](const OperationPtr& op) { return op->op_type == OperationType::PUSH; });
  for (const auto& op : revoked) {
    if (!op->draft) continue;
    versions_dropped_.set(get_versions_dropped() + 1);
    dropped_.emit(op->draft);
  }
  auto semaphore = Nonblocking::Semaphore::create();
  mailbox_.send(std::make_shared<Operation>(Operation{OperationType::PUSH, std::move(draft), std::move(flags),
                                                      std::move(date_received), semaphore}));
  return semaphore;
}

Halcyra::Task<void> DraftManager::operation_loop_async(std::shared_ptr<DraftManager> self) {
  for (;;) {
    if (self->fatal_err_) break;
    OperationPtr operation;
    try {
      operation = co_await self->mailbox_.recv_async();
    } catch (const Glib::Error& error) {
      self->notify_fatal(error);
      break;
    }
    bool go_on = co_await self->operation_loop_iteration_async(*operation);
    if (operation->semaphore) {
      try {
        operation->semaphore->notify();
      } catch (const Glib::Error& error) {
        PLAIN_DEBUG("%s: Unable to notify semaphore: %s", self->to_string().c_str(), error.what().c_str());
      }
    }
    if (!go_on) break;
  }
}

Halcyra::Task<bool> DraftManager::remove_pending_async() {
  if (pending_removals_.empty()) co_return true;
  if (!remove_support_) co_return false;
  auto ids = pending_removals_;
  try {
    co_await remove_support_->remove_email_async(ids);
  } catch (const Glib::Error& error) {
    for (const auto& id : ids)
      PLAIN_DEBUG("%s: Unable to remove existing draft %s: %s", to_string().c_str(), id->to_string().c_str(),
                  error.what().c_str());
    co_return false;
  }
  // Only those removed leave the list; versions queued meanwhile stay.
  std::erase_if(pending_removals_, [&](const std::shared_ptr<EmailIdentifier>& id) {
    return std::any_of(ids.begin(), ids.end(), [&](const auto& removed) { return removed->equal_to(*id); });
  });
  co_return true;
}

Halcyra::Task<bool> DraftManager::operation_loop_iteration_async(const Operation& operation) {
  // After a fatal failure nothing more is stored, also what the loop was already waiting for.
  if (fatal_err_) co_return false;
  if (operation.op_type == OperationType::CLOSE) {
    // A last try for earlier versions the server still holds.
    if (drafts_folder_ && drafts_folder_->get_open_state() != FolderOpenState::CLOSED)
      co_await remove_pending_async();
    co_return false;
  }
  if (!drafts_folder_ || drafts_folder_->get_open_state() == FolderOpenState::CLOSED) {
    notify_fatal(
        make_engine_error(EngineError::NOT_AVAILABLE, to_string() + ": premature drafts folder close"));
    co_return false;
  }
  draft_state_.set(DraftState::STORING);

  if (!operation.draft) {
    // A version whose fate is still open (its append may yet reach the server) goes too once it does.
    if (storing_) storing_discarded_ = true;
    if (auto current = get_current_draft_id()) {
      pending_removals_.push_back(current);
      current_draft_id_.set(nullptr);
      discard_requested_ = false;
      save_record();
      if (co_await remove_pending_async()) notify_discarded();
    } else {
      discard_requested_ = false;
      co_await remove_pending_async();
    }
    save_record();
    draft_state_.set(DraftState::NOT_STORED);
    co_return true;
  }

  // The new version is stored first and the one before removed after; an old version whose removal
  // fails keeps its identity until a later turn removes it.
  storing_ = operation.draft;
  storing_discarded_ = false;
  auto cancellable = Gio::Cancellable::create();
  storing_cancellable_ = cancellable;
  storing_since_ = g_get_monotonic_time();
  discard_requested_ = false;
  save_record();
  bool overtaken = false;
  bool unsettled = false;
  try {
    auto created = co_await create_support_->create_email_async(operation.draft, operation.flags,
                                                                operation.date_received, nullptr, cancellable);
    if (auto previous = get_current_draft_id()) pending_removals_.push_back(previous);
    current_draft_id_.set(created);
    storing_.reset();
    save_record();
    draft_state_.set(DraftState::STORED);
    notify_stored(operation.draft);
  } catch (const Glib::Error& error) {
    if (Halcyra::is_cancelled(error) && cancellable->is_cancelled()) {
      // A newer version (or a discard) came while this one waited for the server. The folder undoes
      // what it had begun of it: an append not sent leaves the journal, one sent is removed again.
      overtaken = true;
      versions_dropped_.set(get_versions_dropped() + 1);
      dropped_.emit(operation.draft);
    } else {
      // Not refused for good, the version stays in the account's journal and reaches the server later:
      // it stays on record until then.
      unsettled = true;
      draft_state_.set(DraftState::ERROR);
      notify_draft_failed(operation.draft, error);
    }
  }
  storing_cancellable_.reset();
  if (!unsettled) storing_.reset();
  if (overtaken) storing_discarded_ = false;
  save_record();
  co_await remove_pending_async();
  save_record();
  co_return true;
}

void DraftManager::on_folder_closed(FolderCloseReason reason) {
  if (reason != FolderCloseReason::FOLDER_CLOSED) return;
  notify_fatal(make_engine_error(
      EngineError::NOT_AVAILABLE,
      to_string() + ": Unexpected drafts folder closed (MIREL_FOLDER_CLOSE_REASON_FOLDER_CLOSED)"));
}

Halcyra::Task<void> DraftManager::close_async(Glib::RefPtr<Gio::Cancellable> cancellable) {
  if (!get_is_open() || !drafts_folder_) co_return;
  auto self = shared_from_this();
  is_open_.set(false);
  if (!fatal_err_) {
    if (get_discard_on_close()) submit_push(nullptr, nullptr, std::nullopt);
    auto done = Nonblocking::Semaphore::create(cancellable);
    mailbox_.send(
        std::make_shared<Operation>(Operation{OperationType::CLOSE, nullptr, nullptr, std::nullopt, done}));
    // The loop may be waiting for a server that is away, for as long as it stays away: after a short
    // wait the close goes on without it, and the folder's close hands what waits to the journal.
    auto away = Gio::Cancellable::create();
    auto folder = drafts_folder_;
    sigc::connection grace;
    auto give_up = [away, folder, &grace, ms = Halcyra::scaled_ms(away_wait_msec_)] {
      if (grace.connected() || folder->get_open_state() == FolderOpenState::BOTH) return;
      grace = Glib::signal_timeout().connect(
          [away] {
            away->cancel();
            return false;
          },
          ms);
    };
    Halcyra::Connections watch;
    watch.add(folder->signal_closed().connect([give_up](FolderCloseReason) { give_up(); }));
    if (cancellable) watch.add(cancellable->signal_cancelled().connect([away] { away->cancel(); }));
    give_up();
    try {
      co_await done->wait_async(away);
    } catch (const Glib::Error& error) {
      if (!Halcyra::is_cancelled(error)) {
      } else if (cancellable && cancellable->is_cancelled()) {
        throw;
      } else {
        HLOG_DEBUG("%s: drafts folder's server side away, closing without waiting for it", to_string().c_str());
      }
    }
    grace.disconnect();
  } else {
    // A loop still waiting for work would wait for ever: let it end.
    mailbox_.send(std::make_shared<Operation>(
        Operation{OperationType::CLOSE, nullptr, nullptr, std::nullopt, nullptr}));
  }
  folder_closed_.disconnect();
  // What stays stored is the user's draft now; on record stay the removals left undone and a version
  // still on its way to the server.
  save_record();
  std::erase(live_managers(), this);
  auto folder = std::move(drafts_folder_);
  create_support_ = nullptr;
  remove_support_ = nullptr;
  co_await folder->close_async(cancellable);
}

Halcyra::Task<void> DraftManager::remove_orphans_async(std::shared_ptr<Account> account,
                                                       unsigned arrival_wait_msec) {
  const auto path = drafts_record_path(*account);
  auto file = read_record(path);
  std::set<std::string> live;
  std::unordered_set<std::string> held;
  for (const auto* manager : live_managers()) {
    if (manager->account_ != account) continue;
    live.insert(manager->session_);
    held.insert(id_key(manager->get_current_draft_id()));
    for (const auto& id : manager->pending_removals_) held.insert(id_key(id));
  }
  std::vector<Glib::ustring> ended;
  for (const auto& group : file.get_groups())
    if (!live.count(group.raw())) ended.push_back(group);
  if (ended.empty()) co_return;

  // Ends the waits below when the account closes first: the record stays for the next start.
  auto stop = Gio::Cancellable::create();
  Halcyra::ScopedConnection closed{account->signal_closed().connect([stop] { stop->cancel(); })};
  std::shared_ptr<Folder> folder;
  bool opened = false;
  std::optional<Folder::EmailList> listed;
  std::exception_ptr err;
  try {
    folder = co_await account->get_required_special_folder_async(SpecialFolderType::DRAFTS, stop);
    auto* remover = folder ? dynamic_cast<FolderSupportRemove*>(folder.get()) : nullptr;
    if (remover) {
      co_await folder->open_async(FolderOpenFlags::NO_DELAY, stop);
      opened = true;
      // With the server side up: what the journal still held (a version stored while the server was
      // away) is on the server by now.
      co_await folder->wait_for_open_async(stop);
      std::unordered_set<std::string> gone;
      // False while a version being stored at the end of a run is not among the drafts listed.
      auto sort_out = [&] {
        bool found_all = true;
        gone.clear();
        for (const auto& group : ended) {
          for (auto& key : string_list(file, group, "remove")) gone.insert(key);
          const bool discarded =
              file.has_key(group, "storing-discarded") && file.get_boolean(group, "storing-discarded");
          const bool keeps = file.has_key(group, "keep");
          const bool storing = file.has_key(group, "storing-date") || file.has_key(group, "storing-message-id");
          // Only a version that replaces a kept one, or that was sent or discarded, matters here.
          if (!storing || (!keeps && !discarded)) continue;
          if (!listed) {
            found_all = false;
            continue;
          }
          const std::string keep = keeps ? file.get_string(group, "keep").raw() : std::string();
          const std::string message_id =
              file.has_key(group, "storing-message-id") ? file.get_string(group, "storing-message-id").raw() : "";
          const bool dated = file.has_key(group, "storing-date");
          const int64_t date = dated ? file.get_int64(group, "storing-date") : 0;
          const std::string subject = file.get_string(group, "storing-subject").raw();
          // Told by its Message-ID; a version without one by its date and subject.
          auto is_storing = [&](const Email& email) {
            if (!message_id.empty())
              return email.get_message_id() && email.get_message_id()->get_value() == message_id;
            return dated && email.get_date() && email.get_date()->get_value().to_unix() == date &&
                   subject_of(email.get_subject()) == subject;
          };
          bool found = false;
          for (const auto& email : *listed) {
            if (id_key(email->get_id()) == keep || !is_storing(*email)) continue;
            found = true;
            // Sent or discarded: the version goes as it arrives.
            if (discarded) gone.insert(id_key(email->get_id()));
          }
          // The version being stored reached the server after all: the one kept before it is stale.
          if (found && keeps) gone.insert(keep);
          found_all = found_all && found;
        }
        return found_all;
      };
      // The journal may be carrying that version to the server on a connection of its own, after this
      // folder was selected: the folder learns of it as another client's append, which may come while
      // a listing is read. Each arrival lists again, until the version is found or the wait is over.
      auto arrival = std::make_shared<Glib::RefPtr<Gio::Cancellable>>(Gio::Cancellable::create());
      Halcyra::Connections arrivals;
      arrivals.add(folder->signal_email_appended().connect([arrival](const auto&) { (*arrival)->cancel(); }));
      arrivals.add(folder->signal_email_inserted().connect([arrival](const auto&) { (*arrival)->cancel(); }));
      arrivals.add(account->signal_closed().connect([arrival] { (*arrival)->cancel(); }));
      const auto fields = EmailField::DATE | EmailField::SUBJECT | EmailField::REFERENCES;
      const int64_t started = g_get_monotonic_time();
      for (;;) {
        listed =
            co_await folder->list_email_by_id_async(nullptr, INT_MAX, fields, FolderListFlags::NONE, stop);
        if (sort_out()) break;
        // sleep_ms() scales what it is given: what is left of the wait, unscaled.
        const double scale = Halcyra::time_scale();
        const double waited_ms = double(g_get_monotonic_time() - started) / 1000.0;
        const double left_ms =
            double(arrival_wait_msec) - (scale > 0 ? waited_ms / scale : double(arrival_wait_msec));
        if (left_ms < 1) break;
        auto woken = *arrival;
        try {
          co_await Halcyra::sleep_ms(uint64_t(left_ms), woken);
        } catch (const Glib::Error& e) {
          if (!Halcyra::is_cancelled(e)) throw;
        }
        if (stop->is_cancelled()) Halcyra::throw_cancelled();
        *arrival = Gio::Cancellable::create();
      }
      Folder::IdList orphans;
      if (listed)
        for (const auto& email : *listed) {
          const auto key = id_key(email->get_id());
          if (gone.count(key) && !held.count(key)) orphans.push_back(email->get_id());
        }
      if (!orphans.empty()) {
        HLOG_DEBUG("%s: Removing %d drafts left behind by an earlier run", account->to_string().c_str(),
                   int(orphans.size()));
        co_await remover->remove_email_async(std::move(orphans), stop);
      }
      // Read again: a manager of this run may have written its own part meanwhile.
      auto now = read_record(path);
      for (const auto& group : ended)
        if (now.has_group(group)) now.remove_group(group);
      write_record(path, now);
    }
  } catch (...) {
    err = std::current_exception();
  }
  if (err) {
    try {
      std::rethrow_exception(err);
    } catch (const Glib::Error& e) {
      if (!Halcyra::is_cancelled(e))
        HLOG_DEBUG("%s: Unable to remove drafts left behind: %s", account->to_string().c_str(), e.what().c_str());
    } catch (...) {
      HLOG_WARNING("%s: Unable to remove drafts left behind", account->to_string().c_str());
    }
  }
  if (opened) {
    try {
      co_await folder->close_async();
    } catch (const Glib::Error&) {
    }
  }
}

void DraftManager::notify_stored(const std::shared_ptr<RFC822::Message>& draft) {
  versions_saved_.set(get_versions_saved() + 1);
  stored_.emit(draft);
}

void DraftManager::notify_discarded() {
  versions_saved_.set(0);
  discarded_.emit();
}

void DraftManager::notify_draft_failed(const std::shared_ptr<RFC822::Message>& draft,
                                       const Glib::Error& error) {
  draft_failed_.emit(draft, error);
  PLAIN_DEBUG("%s: Unable to create draft: %s", to_string().c_str(), error.what().c_str());
}

void DraftManager::notify_fatal(const Glib::Error& error) {
  fatal_.emit(error);
  if (!fatal_err_) fatal_err_ = error;
  PLAIN_DEBUG("%s: Irrecoverable failure: %s", to_string().c_str(), error.what().c_str());
}

}  // namespace Mirel::App
