// Replaying the journal of operations whose server half was never confirmed: after a crash, a quit or a
// close while the server was away, at the first folder refresh that reaches the server.
#include "common/log.h"
#include "mail/engine/api/folder-path.h"
#include "mail/engine/imap-engine/generic-account.h"
#include "mail/engine/imap-engine/imap-engine.h"
#include "mail/engine/imap-engine/minimal-folder.h"
#include "mail/engine/imap-engine/replay-journal.h"
#include "mail/engine/imap-engine/replay-ops/replay-operation.h"
#include "mail/engine/imap/api/imap-folder-properties.h"
#include "mail/engine/imap/api/imap-folder.h"
#include "mail/engine/imap/message/message-set.h"
#include "mail/engine/imap/message/uid-validity.h"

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
  }
}

}  // namespace

std::shared_ptr<MinimalFolder> GenericAccount::find_folder_by_names(
    const std::vector<std::string>& names) const {
  for (auto& [path, folder] : server_folders_)
    if (path->as_list() == names) return folder;
  return nullptr;
}

Halcyra::Task<void> GenericAccount::replay_journal_async(Glib::RefPtr<Gio::Cancellable> cancellable) {
  auto journal = journal_;
  if (!journal || journal_replaying_ || !opened_) co_return;
  auto entries = journal->get_inherited();
  if (entries.empty()) co_return;
  auto keep = shared_from_this();
  journal_replaying_ = true;
  HLOG_DEBUG("%s: Replaying %d journalled operations", to_string().c_str(), int(entries.size()));
  for (auto& entry : entries) {
    if (!journal->contains(entry.id)) continue;
    auto folder = find_folder_by_names(entry.folder);
    std::shared_ptr<MinimalFolder> destination;
    if (entry.kind == ReplayJournal::Kind::MOVE) destination = find_folder_by_names(entry.destination);
    if (!folder || (entry.kind == ReplayJournal::Kind::MOVE && !destination)) {
      HLOG_DEBUG("%s: Journalled %s of entry %lld dropped: its folder is gone", to_string().c_str(),
                 ReplayJournal::to_string(entry.kind), static_cast<long long>(entry.id));
      journal->remove(entry.id);
      continue;
    }
    std::shared_ptr<FolderPath> destination_path;
    if (destination) destination_path = destination->get_path();
    std::shared_ptr<Imap::Folder> remote;
    std::exception_ptr err;
    try {
      auto path = folder->get_path();
      remote = co_await fetch_detached_folder_async(path, cancellable);
      co_await remote->open_async(cancellable);
      auto& validity = remote->get_properties()->get_uid_validity();
      if (validity && validity->get_value() == entry.uid_validity)
        co_await replay_entry_async(*journal, entry, remote, destination_path, cancellable);
      else
        HLOG_DEBUG("%s: Journalled entry %lld dropped: %s has a new UIDVALIDITY", to_string().c_str(),
                   static_cast<long long>(entry.id), folder->to_string().c_str());
    } catch (...) {
      err = std::current_exception();
    }
    if (remote) co_await remote->close_async({});
    if (err && is_hard_failure(err) && !is_server_refusal(err)) {
      HLOG_DEBUG("%s: Journal replay stopped: %s", to_string().c_str(), error_message(err).c_str());
      break;
    }
    if (err)
      HLOG_DEBUG("%s: Journalled entry %lld refused: %s", to_string().c_str(),
                 static_cast<long long>(entry.id), error_message(err).c_str());
    journal->remove(entry.id);
  }
  journal_replaying_ = false;
}

}  // namespace Mirel::ImapEngine
