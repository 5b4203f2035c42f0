#include "mail/engine/imap-engine/replay-ops/copy-email.h"

#include <algorithm>

#include "common/printf.h"
#include "mail/engine/api/folder-path.h"
#include "mail/engine/imap-db/folder.h"
#include "mail/engine/imap-engine/minimal-folder.h"
#include "mail/engine/imap-engine/replay-journal.h"
#include "mail/engine/imap-engine/replay-ops/email-ids.h"
#include "mail/engine/imap/api/imap-folder.h"
#include "mail/engine/imap/message/imap-db-email-identifier.h"
#include "mail/engine/imap/message/message-set.h"

namespace Mirel::ImapEngine {

CopyEmail::CopyEmail(std::shared_ptr<MinimalFolder> engine, IdList to_copy,
                     std::shared_ptr<FolderPath> destination, Glib::RefPtr<Gio::Cancellable> cancellable)
    : SendReplayOperation("CopyEmail", OnError::RETRY),
      engine_(std::move(engine)),
      to_copy_(std::move(to_copy)),
      destination_(std::move(destination)),
      cancellable_(std::move(cancellable)) {}

void CopyEmail::notify_remote_removed_ids(const IdList& ids) { remove_ids(to_copy_, ids); }

Halcyra::Task<ReplayOperation::Status> CopyEmail::replay_local_async() {
  if (to_copy_.empty()) co_return Status::COMPLETED;
  // Journalled like a move's copy half: a copy made while the server is away is made after a quit or
  // a crash too.
  ReplayJournal::Entry entry;
  entry.kind = ReplayJournal::Kind::COPY;
  entry.destination = destination_->as_list();
  set_journal_id(co_await engine_->journal_async(std::move(entry), to_copy_, cancellable_));
  co_return Status::CONTINUE;
}

Halcyra::Task<ReplayOperation::Status> CopyEmail::replay_remote_async() {
  if (to_copy_.empty()) co_return Status::COMPLETED;
  auto local = engine_->get_local_folder();
  auto uids = co_await uids_of(local, to_copy_, cancellable_);
  if (uids.empty()) co_return Status::COMPLETED;
  auto remote = engine_->require_remote_folder();
  auto journal = get_journal_id() != 0 ? engine_->get_replay_journal() : nullptr;
  // A try after a lost connection leaves out what the one before copied.
  if (const auto* held = journal ? journal->find(get_journal_id()) : nullptr)
    std::erase_if(uids, [&](const auto& uid) {
      return std::find(held->uids.begin(), held->uids.end(), uid->get_value()) == held->uids.end();
    });
  std::sort(uids.begin(), uids.end(), [](const auto& a, const auto& b) { return a->get_value() < b->get_value(); });
  // One set after another, so a failure leaves the earlier copies done and known; what the server
  // has copied leaves the journal entry, so a retry or a replay does not copy it again.
  for (size_t from = 0; from < uids.size(); from += Imap::MessageSet::MAX_SPARSE_VALUES_PER_SET) {
    const size_t to = std::min(uids.size(), from + Imap::MessageSet::MAX_SPARSE_VALUES_PER_SET);
    const std::vector<std::shared_ptr<Imap::UID>> chunk(uids.begin() + from, uids.begin() + to);
    for (auto& msg_set : Imap::MessageSet::uid_sparse(chunk)) {
      auto map = co_await remote->copy_email_async(msg_set, destination_, cancellable_);
      if (map)
        for (auto& [source, dest] : *map) destination_uids.push_back(dest);
    }
    const auto* held = journal ? journal->find(get_journal_id()) : nullptr;
    if (!held) continue;
    auto entry = *held;
    std::erase_if(entry.uids, [&](int64_t uid) {
      return std::any_of(chunk.begin(), chunk.end(), [uid](const auto& copied) { return copied->get_value() == uid; });
    });
    journal->update(entry);
  }
  co_return Status::COMPLETED;
}

std::string CopyEmail::describe_state() const {
  return Halcyra::format("%d email IDs to %s", int(to_copy_.size()), destination_->to_string().c_str());
}

}  // namespace Mirel::ImapEngine
