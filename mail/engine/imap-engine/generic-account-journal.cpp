// Replaying the journal of operations whose server half was never confirmed: after a crash, a quit or a
// close while the server was away. A folder in use replays its own entries each time its server side
// comes up, before its queue sends anything newer; the entries of folders nobody holds open are
// replayed by the account after a folder refresh and as soon as a new session shows the server is
// reachable again. One lock keeps the two from replaying an entry twice.
#include "common/awaiters.h"
#include <glibmm/fileutils.h>

#include <algorithm>

#include "common/log.h"
#include "mail/engine/api/engine-error.h"
#include "mail/engine/api/folder-path.h"
#include "mail/engine/imap-engine/generic-account.h"
#include "mail/engine/imap-engine/imap-engine.h"
#include "mail/engine/imap-engine/minimal-folder.h"
#include "mail/engine/imap-engine/replay-journal.h"
#include "mail/engine/imap-engine/replay-ops/replay-operation.h"
#include "mail/engine/imap/api/imap-account.h"
#include "mail/engine/imap/api/imap-folder-properties.h"
#include "mail/engine/imap/api/imap-folder.h"
#include "mail/engine/imap/message/message-set.h"
#include "mail/engine/imap/message/uid-validity.h"
#include "mail/engine/imap/transport/client-session-manager.h"
#include "mail/engine/memory/string-buffer.h"
#include "mail/engine/nonblocking/mutex.h"

namespace Mirel::ImapEngine {

namespace {

std::vector<std::shared_ptr<Imap::MessageSet>> uid_sets(const std::vector<int64_t>& values) {
  std::vector<std::shared_ptr<Imap::UID>> uids;
  for (auto value : values)
    if (Imap::UID::is_value_valid(value)) uids.push_back(std::make_shared<Imap::UID>(value));
  return Imap::MessageSet::uid_sparse(uids);
}

// One entry against its folder, selected; the entry is updated as a copy-and-expunge move goes.
Halcyra::Task<void> replay_entry_async(ReplayJournal& journal, ReplayJournal::Entry entry,
                                       std::shared_ptr<Imap::Folder> remote,
                                       std::shared_ptr<FolderPath> destination,
                                       Glib::RefPtr<Gio::Cancellable> cancellable) {
  switch (entry.kind) {
    case ReplayJournal::Kind::MARK: {
      auto sets = uid_sets(entry.uids);
      auto add = MinimalFolder::flags_from_names(entry.flags_to_add);
      auto remove = MinimalFolder::flags_from_names(entry.flags_to_remove);
      co_await remote->mark_email_async(std::move(sets), std::move(add), std::move(remove), cancellable);
      break;
    }
    case ReplayJournal::Kind::REMOVE: {
      auto sets = uid_sets(entry.uids);
      co_await remote->remove_email_async(std::move(sets), cancellable);
      break;
    }
    case ReplayJournal::Kind::MOVE:
      // A copy made before the crash only lacks its expunge.
      if (!entry.copied.empty()) {
        auto sets = uid_sets(entry.copied);
        co_await remote->remove_email_async(std::move(sets), cancellable);
        entry.copied.clear();
        journal.update(entry);
      }
      if (entry.uids.empty()) break;
      if (remote->supports_move()) {
        for (auto& set : uid_sets(entry.uids))
          co_await remote->move_email_async(set, destination, cancellable);
      } else {
        for (auto& set : uid_sets(entry.uids))
          co_await remote->copy_email_async(set, destination, cancellable);
        entry.copied = entry.uids;
        entry.uids.clear();
        journal.update(entry);
        auto sets = uid_sets(entry.copied);
        co_await remote->remove_email_async(std::move(sets), cancellable);
      }
      break;
    case ReplayJournal::Kind::COPY: {
      // A set at a time, each dropped from the entry once the server has it, so none is copied twice.
      std::vector<int64_t> left = entry.uids;
      std::sort(left.begin(), left.end());
      while (!left.empty()) {
        const auto end = left.begin() + std::min(left.size(), Imap::MessageSet::MAX_SPARSE_VALUES_PER_SET);
        const std::vector<int64_t> chunk(left.begin(), end);
        for (auto& set : uid_sets(chunk)) co_await remote->copy_email_async(set, destination, cancellable);
        left.erase(left.begin(), end);
        entry.uids = left;
        journal.update(entry);
      }
      break;
    }
    case ReplayJournal::Kind::CREATE: {
      std::string bytes;
      try {
        bytes = Glib::file_get_contents(journal.get_message_path(entry));
      } catch (const Glib::FileError& err) {
        // Nothing left to send: the entry goes as a refused one does.
        raise_engine_error(EngineError::NOT_FOUND, err.what());
      }
      std::shared_ptr<const Memory::Buffer> message = Memory::StringBuffer::create(std::move(bytes));
      if (co_await MinimalFolder::was_appended_async(entry, message, remote, cancellable)) break;
      MinimalFolder::note_append_attempt(journal, entry, *remote);
      std::optional<Glib::DateTime> date;
      if (entry.date_received != 0) date = Glib::DateTime::create_now_local(entry.date_received);
      auto flags = MinimalFolder::flags_from_names(entry.flags_to_add);
      co_await remote->create_email_async(message, flags, date);
      break;
    }
  }
}

// Only a refusal ends an entry unfulfilled: a server that was not reached or a session that did not
// come up (a refused login, an unreachable host, a cancel) leaves it to the next replay.
bool keeps_entry(const std::exception_ptr& err) { return !ends_journalled_action(err); }

}  // namespace

std::shared_ptr<MinimalFolder> GenericAccount::find_folder_by_names(
    const std::vector<std::string>& names) const {
  for (auto& [path, folder] : server_folders_)
    if (path->as_list() == names) return folder;
  return nullptr;
}

Halcyra::Task<void> GenericAccount::replay_entry_on_async(std::shared_ptr<MinimalFolder> folder,
                                                          ReplayJournal::Entry entry,
                                                          std::shared_ptr<Imap::Folder> remote,
                                                          Glib::RefPtr<Gio::Cancellable> cancellable) {
  auto journal = journal_;
  if (!journal || !journal->contains(entry.id)) co_return;
  std::shared_ptr<FolderPath> destination;
  if (entry.kind == ReplayJournal::Kind::MOVE || entry.kind == ReplayJournal::Kind::COPY) {
    if (auto found = find_folder_by_names(entry.destination)) {
      destination = found->get_path();
    } else {
      // Not built yet in this run (a folder opened before the first folder refresh): the name is what
      // the server needs; a destination that is gone makes the server refuse the move.
      std::shared_ptr<FolderPath> built = folder->get_path()->get_root();
      for (auto& name : entry.destination) built = built->get_child(name);
      destination = built;
    }
  }
  auto& validity = remote->get_properties()->get_uid_validity();
  // A new message needs no UIDs; every other entry names messages by UID under its UIDVALIDITY.
  if (entry.kind != ReplayJournal::Kind::CREATE && (!validity || validity->get_value() != entry.uid_validity)) {
    HLOG_DEBUG("%s: Journalled entry %lld dropped: %s has a new UIDVALIDITY", to_string().c_str(),
               static_cast<long long>(entry.id), folder->to_string().c_str());
    journal->remove(entry.id);
    co_return;
  }
  std::exception_ptr err;
  try {
    co_await replay_entry_async(*journal, entry, remote, destination, cancellable);
  } catch (...) {
    err = std::current_exception();
  }
  if (err && keeps_entry(err)) std::rethrow_exception(err);
  if (err)
    HLOG_DEBUG("%s: Journalled entry %lld refused: %s", to_string().c_str(), static_cast<long long>(entry.id),
               error_message(err).c_str());
  journal->remove(entry.id);
  if (err || entry.kind == ReplayJournal::Kind::MARK || entry.kind == ReplayJournal::Kind::CREATE ||
      entry.kind == ReplayJournal::Kind::COPY)
    co_return;
  std::vector<int64_t> gone = entry.uids;
  gone.insert(gone.end(), entry.copied.begin(), entry.copied.end());
  try {
    co_await folder->detach_replayed_async(entry.uid_validity, std::move(gone), cancellable);
  } catch (const Glib::Error& e) {
    // The folder's next normalization finds them gone on the server.
    HLOG_DEBUG("%s: Unable to detach the messages of journalled entry %lld: %s", folder->to_string().c_str(),
               static_cast<long long>(entry.id), e.what().c_str());
  }
}

Halcyra::Task<void> GenericAccount::replay_folder_journal_async(std::shared_ptr<MinimalFolder> folder,
                                                                std::shared_ptr<Imap::Folder> remote,
                                                                Glib::RefPtr<Gio::Cancellable> cancellable) {
  auto journal = journal_;
  if (!journal) co_return;
  const auto names = folder->get_path()->as_list();
  auto has_own = [&] {
    for (auto& entry : journal->get_inherited())
      if (entry.folder == names) return true;
    return false;
  };
  if (!has_own()) co_return;
  auto keep = shared_from_this();
  auto lock = journal_lock_;
  int token = co_await lock->claim_async(cancellable);
  std::exception_ptr err;
  try {
    for (auto& entry : journal->get_inherited()) {
      if (entry.folder != names) continue;
      HLOG_DEBUG("%s: Replaying journalled %s of entry %lld", folder->to_string().c_str(),
                 ReplayJournal::to_string(entry.kind), static_cast<long long>(entry.id));
      co_await replay_entry_on_async(folder, entry, remote, cancellable);
    }
  } catch (...) {
    err = std::current_exception();
  }
  lock->release(token);
  if (err) std::rethrow_exception(err);
}

Halcyra::Task<void> GenericAccount::replay_journal_async(Glib::RefPtr<Gio::Cancellable> cancellable) {
  auto journal = journal_;
  // Before the first folder refresh the account does not know every folder yet.
  if (!journal || journal_replaying_ || !opened_ || !folders_known_) co_return;
  auto entries = journal->get_inherited();
  if (entries.empty()) co_return;
  auto keep = std::static_pointer_cast<GenericAccount>(shared_from_this());
  auto lock = journal_lock_;
  journal_replaying_ = true;
  HLOG_DEBUG("%s: Replaying %d journalled operations", to_string().c_str(), int(entries.size()));
  for (auto& entry : entries) {
    if (!opened_ || journal_ != journal) break;
    int token;
    try {
      token = co_await lock->claim_async(cancellable);
    } catch (const Glib::Error&) {
      break;
    }
    bool stop = false;
    std::exception_ptr err;
    std::shared_ptr<Imap::Folder> detached;
    try {
      auto folder = journal->contains(entry.id) ? find_folder_by_names(entry.folder) : nullptr;
      if (!journal->contains(entry.id)) {
        // Replayed by its folder meanwhile.
      } else if (!folder) {
        HLOG_DEBUG("%s: Journalled %s of entry %lld dropped: its folder is gone", to_string().c_str(),
                   ReplayJournal::to_string(entry.kind), static_cast<long long>(entry.id));
        journal->remove(entry.id);
      } else if (folder->is_in_use()) {
        // A folder in use replays its own entries when its server side comes up; one that is up
        // already gets this one through its own session.
        if (auto& remote = folder->get_remote_folder())
          co_await replay_entry_on_async(folder, entry, remote, cancellable);
      } else {
        auto folder_path = folder->get_path();
        detached = co_await fetch_detached_folder_async(folder_path, cancellable);
        co_await detached->open_async(cancellable);
        co_await replay_entry_on_async(folder, entry, detached, cancellable);
      }
    } catch (...) {
      err = std::current_exception();
    }
    if (detached) co_await detached->close_async({});
    lock->release(token);
    if (err && keeps_entry(err)) {
      HLOG_DEBUG("%s: Journal replay stopped: %s", to_string().c_str(), error_message(err).c_str());
      stop = true;
    } else if (err) {
      // The folder itself could not be selected (a refusal): the entry cannot be carried out.
      HLOG_DEBUG("%s: Journalled entry %lld refused: %s", to_string().c_str(), static_cast<long long>(entry.id),
                 error_message(err).c_str());
      journal->remove(entry.id);
    }
    if (stop) break;
  }
  journal_replaying_ = false;
}

void GenericAccount::on_session_created() {
  // The server answers again: folders waiting to reconnect go now, and what the journal holds for the
  // folders nobody holds open is replayed without waiting for the next folder refresh.
  if (!opened_) return;
  for (auto& [path, folder] : server_folders_) folder->reconnect_now();
  if (!journal_ || journal_->get_inherited().empty() || journal_replaying_) return;
  // Opened while the server was away: the folder refresh that failed then goes now, and replays.
  if (!folders_known_) {
    reschedule_folder_refresh(true);
    return;
  }
  Halcyra::spawn(replay_journal_spawned(std::static_pointer_cast<GenericAccount>(shared_from_this())),
                 "GenericAccount.replay_journal_async");
}

Halcyra::Task<void> GenericAccount::replay_journal_spawned(std::shared_ptr<GenericAccount> self) {
  co_await self->replay_journal_async({});
}

}  // namespace Mirel::ImapEngine
