// The folder's side of the account's replay journal: what its operations record before their local
// effect is announced, and how an ended operation's entry is settled.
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
  if (uids.empty()) co_return 0;
  entry.folder = get_path()->as_list();
  entry.uid_validity = validity->get_value();
  entry.uids.clear();
  for (auto& uid : uids) entry.uids.push_back(uid->get_value());
  co_return journal->add(std::move(entry));
}

void MinimalFolder::settle_journal_entry(int64_t id, const std::exception_ptr& err) {
  auto journal = get_replay_journal();
  if (!journal) return;
  if (err && is_hard_failure(err) && !is_server_refusal(err))
    journal->release(id);
  else
    journal->remove(id);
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
