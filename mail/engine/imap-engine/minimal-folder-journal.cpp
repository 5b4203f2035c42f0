// The folder's side of the account's replay journal: what its operations record before their local
// effect is announced, and how an ended operation's entry is settled.
#include <algorithm>

#include "mail/engine/api/email-flags.h"
#include "mail/engine/api/folder-path.h"
#include "mail/engine/imap-db/folder.h"
#include "mail/engine/imap-engine/generic-account.h"
#include "mail/engine/imap-engine/imap-engine.h"
#include "mail/engine/imap-engine/minimal-folder.h"
#include "mail/engine/imap-engine/replay-ops/email-ids.h"
#include "mail/engine/imap/api/imap-folder-properties.h"
#include "mail/engine/imap/message/uid-validity.h"

namespace Mirel::ImapEngine {

std::shared_ptr<ReplayJournal> MinimalFolder::get_replay_journal() const {
  auto account = account_.lock();
  return account ? account->get_replay_journal() : nullptr;
}

Halcyra::Task<int64_t> MinimalFolder::journal_async(ReplayJournal::Entry entry, ReplayOperation::IdList ids,
                                                    Glib::RefPtr<Gio::Cancellable> cancellable) {
  auto keep = self();
  auto journal = get_replay_journal();
  // UIDs mean nothing without the UIDVALIDITY they belong to.
  auto& validity = local_folder_->get_properties()->get_uid_validity();
  if (!journal || !validity || !validity->is_valid()) co_return 0;
  auto uids = co_await uids_of(local_folder_, std::move(ids), std::move(cancellable));
  co_return journal_uids(std::move(entry), uids);
}

bool MinimalFolder::has_unconfirmed_changes() const {
  if (replay_queue_) {
    ReplayOperation::IdList ids;
    replay_queue_->get_ids_with_pending_flags(ids);
    if (!ids.empty()) return true;
  }
  auto journal = get_replay_journal();
  if (!journal) return false;
  const auto names = get_path()->as_list();
  return std::any_of(journal->get_entries().begin(), journal->get_entries().end(),
                     [&](const ReplayJournal::Entry& e) { return e.folder == names; });
}

int64_t MinimalFolder::journal_uids(ReplayJournal::Entry entry,
                                    const std::vector<std::shared_ptr<Imap::UID>>& uids) {
  auto journal = get_replay_journal();
  auto& validity = local_folder_->get_properties()->get_uid_validity();
  if (!journal || !validity || !validity->is_valid() || uids.empty()) return 0;
  entry.folder = get_path()->as_list();
  entry.uid_validity = validity->get_value();
  entry.uids.clear();
  for (auto& uid : uids) entry.uids.push_back(uid->get_value());
  return journal->add(std::move(entry));
}

void MinimalFolder::settle_journal_entry(int64_t id, const std::exception_ptr& err) {
  auto journal = get_replay_journal();
  if (!journal) return;
  if (err && is_hard_failure(err) && !is_server_refusal(err))
    journal->release(id);
  else
    journal->remove(id);
}

namespace {
// The folder's MARK entries under its current UIDVALIDITY, in the order they were made.
std::vector<const ReplayJournal::Entry*> journalled_marks(const ReplayJournal* journal,
                                                          const std::vector<std::string>& folder,
                                                          const std::shared_ptr<Imap::UIDValidity>& validity) {
  std::vector<const ReplayJournal::Entry*> marks;
  if (!journal || !validity || !validity->is_valid()) return marks;
  for (auto& entry : journal->get_entries())
    if (entry.kind == ReplayJournal::Kind::MARK && entry.uid_validity == validity->get_value() &&
        entry.folder == folder)
      marks.push_back(&entry);
  return marks;
}
}  // namespace

std::vector<int64_t> MinimalFolder::get_journalled_mark_uids() const {
  std::vector<int64_t> uids;
  auto journal = get_replay_journal();
  for (auto* entry : journalled_marks(journal.get(), get_path()->as_list(),
                                      local_folder_->get_properties()->get_uid_validity()))
    uids.insert(uids.end(), entry->uids.begin(), entry->uids.end());
  return uids;
}

void MinimalFolder::apply_journalled_marks(int64_t uid, EmailFlags& flags) const {
  auto journal = get_replay_journal();
  for (auto* entry : journalled_marks(journal.get(), get_path()->as_list(),
                                      local_folder_->get_properties()->get_uid_validity())) {
    if (std::find(entry->uids.begin(), entry->uids.end(), uid) == entry->uids.end()) continue;
    // As the store applied it: the additions, then the removals.
    for (auto& name : entry->flags_to_add) flags.add(NamedFlag(name));
    for (auto& name : entry->flags_to_remove) flags.remove(NamedFlag(name));
  }
}

std::vector<std::string> MinimalFolder::flag_names(const std::shared_ptr<EmailFlags>& flags) {
  std::vector<std::string> names;
  if (flags)
    for (auto& flag : flags->get_all()) names.push_back(flag.get_name());
  return names;
}

std::shared_ptr<EmailFlags> MinimalFolder::flags_from_names(const std::vector<std::string>& names) {
  if (names.empty()) return nullptr;
  auto flags = EmailFlags::create();
  for (auto& name : names) flags->add(NamedFlag(name));
  return flags;
}

}  // namespace Mirel::ImapEngine
