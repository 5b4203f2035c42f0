/*
 * Applies a flag change to the journal, the local store and the server, in that order. The local
 * half narrows the request to the emails the store holds and keeps their earlier flags in
 * flags_before_; the remote half and the back-out work on that map alone. The pending-flag methods
 * tell the folder which emails this mark concerns and what it makes of their flags.
 */
#include "mail/engine/imap-engine/replay-ops/mark-email.h"

#include <algorithm>

#include "common/printf.h"
#include "mail/engine/api/email-flags.h"
#include "mail/engine/imap-engine/minimal-folder.h"
#include "mail/engine/imap-engine/replay-ops/email-ids.h"
#include "mail/engine/imap/api/imap-email-flags.h"
#include "mail/engine/imap/api/imap-folder.h"
#include "mail/engine/imap/message/imap-db-email-identifier.h"
#include "mail/engine/imap/message/message-set.h"

namespace Mirel::ImapEngine {

MarkEmail::MarkEmail(std::shared_ptr<MinimalFolder> engine, Ids to_mark,
                     std::shared_ptr<EmailFlags> flags_to_add, std::shared_ptr<EmailFlags> flags_to_remove,
                     Glib::RefPtr<Gio::Cancellable> cancellable)
    : SendReplayOperation("MarkEmail", OnError::RETRY),
      engine_(std::move(engine)),
      to_mark_(std::move(to_mark)),
      flags_to_add_(std::move(flags_to_add)),
      flags_to_remove_(std::move(flags_to_remove)),
      cancellable_(std::move(cancellable)) {}

// Dropping an email from the map takes it out of both the server request and the back-out. Before
// the local half has filled the map, a notice changes nothing.
void MarkEmail::notify_remote_removed_ids(const IdList& ids) {
  if (flags_before_)
    for (auto& id : ids) flags_before_->erase(id);
}

// Reads to_mark_ rather than flags_before_, so the emails count as pending even before the local
// half has run.
void MarkEmail::get_ids_with_pending_flags(IdList& ids) {
  for (auto& id : to_mark_)
    if (auto local = std::dynamic_pointer_cast<ImapDB::EmailIdentifier>(id)) ids.push_back(local);
}

void MarkEmail::apply_pending_flags(const ImapDB::EmailIdentifier& id, EmailFlags& flags) const {
  if (std::none_of(to_mark_.begin(), to_mark_.end(), [&](const auto& other) { return other->equal_to(id); }))
    return;
  // As the store applies a mark: the additions, then the removals.
  if (flags_to_add_)
    for (const auto& flag : flags_to_add_->get_all()) flags.add(flag);
  // Coming second, this wins: a flag named in both sets ends up removed.
  if (flags_to_remove_)
    for (const auto& flag : flags_to_remove_->get_all()) flags.remove(flag);
}

namespace {
// The map is keyed by the object model's identifier kind, while the store and the UID look-up need
// the local kind; keys of another kind are left out.
ImapDB::Folder::IdList local_keys(const ImapDB::Folder::FlagsMap& map) {
  ImapDB::Folder::IdList ids;
  for (auto& [id, flags] : map)
    if (auto local = std::dynamic_pointer_cast<ImapDB::EmailIdentifier>(id)) ids.push_back(local);
  return ids;
}
}  // namespace

Halcyra::Task<ReplayOperation::Status> MarkEmail::replay_local_async() {
  if (to_mark_.empty()) co_return Status::COMPLETED;
  // Identifiers of another kind cannot be in this store.
  ImapDB::Folder::IdList ids;
  std::vector<std::shared_ptr<Imap::UID>> uids;
  for (auto& id : to_mark_)
    if (auto local = std::dynamic_pointer_cast<ImapDB::EmailIdentifier>(id)) {
      ids.push_back(local);
      if (local->has_uid()) uids.push_back(local->get_uid());
    }
  if (ids.empty()) co_return Status::COMPLETED;
  // The journal has the mark before the store does, so a crash between the two loses nothing; UIDs
  // that came with the identifiers need no look-up.
  ReplayJournal::Entry entry;
  entry.kind = ReplayJournal::Kind::MARK;
  entry.flags_to_add = MinimalFolder::flag_names(flags_to_add_);
  entry.flags_to_remove = MinimalFolder::flag_names(flags_to_remove_);
  // The sizes match only if each identifier carried a UID. With 5 identifiers and 5 UIDs the entry
  // is written at once; with 4 UIDs the whole list goes through the look-up.
  if (uids.size() == ids.size()) {
    set_journal_id(engine_->journal_uids(entry, uids));
  } else {
    IdList journalled(ids.begin(), ids.end());
    set_journal_id(co_await engine_->journal_async(entry, std::move(journalled), cancellable_));
  }
  // One transaction reads the flags before and writes them after.
  auto marked = co_await engine_->get_local_folder()->mark_email_async(ids, flags_to_add_, flags_to_remove_,
                                                                       cancellable_);
  // The entry was written before the store told which emails it holds, so it may name too many.
  // With 5 named and 3 held it is cut to those 3 UIDs; with none held it is settled and the id
  // reset to 0, so this operation no longer refers to it.
  if (marked.before.size() != ids.size()) {
    // The journal names only what the store held.
    auto journal = engine_->get_replay_journal();
    const auto* held = journal && get_journal_id() ? journal->find(get_journal_id()) : nullptr;
    if (held && marked.before.empty()) {
      engine_->settle_journal_entry(get_journal_id(), nullptr);
      set_journal_id(0);
    } else if (held) {
      // The journal hands out its entry as const, so the change is made on a copy and written back
      // whole.
      ReplayJournal::Entry kept = *held;
      kept.uids.clear();
      for (auto& key : local_keys(marked.before)) kept.uids.push_back(key->get_uid()->get_value());
      journal->update(kept);
    }
  }
  if (marked.before.empty()) co_return Status::COMPLETED;
  // Filled only once the store has made the change, so a failure before this point leaves a
  // back-out nothing to restore.
  flags_before_ = std::move(marked.before);
  Folder::FlagMap changed(marked.after.begin(), marked.after.end());
  engine_->replay_notify_email_flags_changed(changed);
  co_return Status::CONTINUE;
}

Halcyra::Task<ReplayOperation::Status> MarkEmail::replay_remote_async() {
  // Removal notices may have emptied the map since the local half, and then the server need not be
  // asked.
  if (!flags_before_ || flags_before_->empty()) co_return Status::COMPLETED;
  auto keys = local_keys(*flags_before_);
  auto local = engine_->get_local_folder();
  IdList ids(keys.begin(), keys.end());
  auto uids = co_await uids_of(local, std::move(ids), cancellable_);
  if (uids.empty()) co_return Status::COMPLETED;
  auto remote = engine_->require_remote_folder();
  auto sets = Imap::MessageSet::uid_sparse(uids);
  co_await remote->mark_email_async(std::move(sets), flags_to_add_, flags_to_remove_, cancellable_);
  co_return Status::COMPLETED;
}

// Writes back the complete earlier flags instead of applying the opposite change. Undoing an added
// flag by removing it would also strip it from emails that had it before the mark.
Halcyra::Task<void> MarkEmail::backout_local_async() {
  if (!flags_before_ || flags_before_->empty()) co_return;
  ImapDB::Folder::ImapFlagsMap restore;
  for (auto& [id, flags] : *flags_before_) {
    auto local = std::dynamic_pointer_cast<ImapDB::EmailIdentifier>(id);
    if (local && flags) restore.emplace_back(local, Imap::EmailFlags::from_api_email_flags(flags));
  }
  co_await engine_->get_local_folder()->set_email_flags_async(std::move(restore), cancellable_);
}

std::string MarkEmail::describe_state() const {
  return Halcyra::format("to_mark=%d flags_to_add=%s flags_to_remove=%s", int(to_mark_.size()),
                         flags_to_add_ ? flags_to_add_->to_string().c_str() : "(none)",
                         flags_to_remove_ ? flags_to_remove_->to_string().c_str() : "(none)");
}

}  // namespace Mirel::ImapEngine
