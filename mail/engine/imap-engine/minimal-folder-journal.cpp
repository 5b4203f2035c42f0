// The folder's side of the account's replay journal: what its operations record before their local
// effect is announced, and how an ended operation's entry is settled.
#include <giomm/file.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>

#include "common/awaiters.h"
#include "common/log.h"
#include "mail/engine/api/email-flags.h"
#include "mail/engine/api/folder-path.h"
#include "mail/engine/imap-db/folder.h"
#include "mail/engine/imap-engine/generic-account.h"
#include "mail/engine/imap-engine/imap-engine.h"
#include "mail/engine/imap-engine/minimal-folder.h"
#include "mail/engine/imap-engine/replay-ops/email-ids.h"
#include "mail/engine/imap/api/imap-folder-properties.h"
#include "mail/engine/imap/api/imap-folder.h"
#include "mail/engine/imap/command/search-criteria.h"
#include "mail/engine/imap/command/search-criterion.h"
#include "mail/engine/imap/message/message-set.h"
#include "mail/engine/imap/message/uid-validity.h"
#include "mail/engine/imap/message/uid.h"
#include "mail/engine/memory/buffer.h"
#include "mail/engine/rfc822/rfc822-header.h"
#include "mail/engine/rfc822/rfc822-message-id-list.h"
#include "mail/engine/rfc822/rfc822-message.h"

namespace Mirel::ImapEngine {

// The folder holds its account weakly, so this is null once the account is gone. Callers take null
// to mean that there is nothing to journal or to look up.
std::shared_ptr<ReplayJournal> MinimalFolder::get_replay_journal() const {
  auto account = account_.lock();
  return account ? account->get_replay_journal() : nullptr;
}

// Turns local ids into UIDs and leaves the entry itself to journal_uids. A result of 0 means that
// nothing was journalled. The journal and UIDVALIDITY are tested here to spare the lookup, and
// again in journal_uids because they can change during the await.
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

// Looks in two places: operations in the open folder's queue with flag changes pending, and
// journal entries. An entry of whatever kind counts as long as it names this folder's path.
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

// The caller sets the kind and any flags; this fills in the folder, UIDVALIDITY and UIDs. An empty
// UID list gives 0, as such an entry would have nothing to act on.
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

// A new message has no UID yet, so its bytes go to a file and the entry names that file. The file
// is written first and the entry added last, so that no entry points to a message that was never
// stored.
Halcyra::Task<int64_t> MinimalFolder::journal_message_async(std::shared_ptr<RFC822::Message> message,
                                                            std::shared_ptr<EmailFlags> flags,
                                                            std::optional<Glib::DateTime> date_received) {
  auto keep = self();
  auto journal = get_replay_journal();
  if (!journal || !message) co_return 0;
  ReplayJournal::Entry entry;
  entry.kind = ReplayJournal::Kind::CREATE;
  entry.folder = get_path()->as_list();
  // The name has to be set before get_message_path is called with the entry. GLib allocates the
  // string, so it is freed once copied.
  gchar* name = g_uuid_string_random();
  entry.message = name;
  g_free(name);
  entry.flags_to_add = flag_names(flags);
  if (date_received) entry.date_received = date_received->to_unix();
  auto buffer = message->get_network_buffer(false);
  // The write does not copy the data, so buffer and bytes must stay alive until it finishes; as
  // locals of the coroutine they last across the await.
  auto bytes = buffer->get_bytes();
  gsize size = 0;
  const auto* data = static_cast<const char*>(bytes->get_data(size));
  auto file = Gio::File::create_for_path(journal->get_message_path(entry));
  try {
    // Only the owner may read stored mail: 0700 for the directory, FILE_CREATE_PRIVATE for the
    // file. The result is not tested because a directory that could not be made shows up as an
    // error of the write.
    g_mkdir_with_parents(journal->get_messages_dir().c_str(), 0700);
    // Written to a temporary file and renamed: the journal never names half a message.
    auto write = Halcyra::gio([&](const Gio::SlotAsyncReady& slot) {
      file->replace_contents_async(slot, {}, data, size, "", false, Gio::FILE_CREATE_PRIVATE);
    });
    auto result = co_await write;
    file->replace_contents_finish(result);
  } catch (const Glib::Error& err) {
    HLOG_WARNING("%s: Unable to keep a new message in the replay journal: %s", to_string().c_str(),
                 err.what().c_str());
    // Failing to keep the message is logged and reported as 0, not thrown, so the caller can tell
    // it from a kept one.
    co_return 0;
  }
  // The folder may have gone with the account meanwhile.
  if (journal != get_replay_journal()) {
    // Without an entry nothing would refer to the file any more, so it is deleted here.
    std::remove(file->get_path().c_str());
    co_return 0;
  }
  co_return journal->add(std::move(entry));
}

// Has to run before the message is sent to the server. A message appended afterwards gets a UID of
// at least the UIDNEXT noted here, which gives was_appended_async its starting point if the reply
// is lost. If the server gave no UIDNEXT or UIDVALIDITY, the entry stays as it was.
void MinimalFolder::note_append_attempt(ReplayJournal& journal, ReplayJournal::Entry& entry,
                                        const Imap::Folder& remote) {
  auto& props = remote.get_properties();
  if (!props->get_uid_next() || !props->get_uid_validity()) return;
  entry.attempted_from = props->get_uid_next()->get_value();
  entry.uid_validity = props->get_uid_validity()->get_value();
  journal.update(entry);
}

namespace {
// The message's Message-ID as it stands in its header ("<id>"); nothing for a message without one.
std::optional<std::string> message_id_of(const std::shared_ptr<const Memory::Buffer>& message) {
  // A header that cannot be parsed counts as having no Message-ID, which leaves the caller with
  // the weaker test by size.
  try {
    auto value = RFC822::Header(message).get_header("Message-ID");
    if (!value) return std::nullopt;
    auto ids = RFC822::MessageIDList::create_from_rfc822_string(*value);
    if (ids->get_list().empty()) return std::nullopt;
    return ids->get_list().front()->get_value();
  } catch (const Glib::Error&) {
    return std::nullopt;
  }
}
}  // namespace

// Finds out whether an earlier attempt reached the server although its outcome is unknown, so that
// a replay need not append the message twice. True needs a match by UID range, exact size and,
// where there is one, Message-ID.
Halcyra::Task<bool> MinimalFolder::was_appended_async(const ReplayJournal::Entry& entry,
                                                      std::shared_ptr<const Memory::Buffer> message,
                                                      std::shared_ptr<Imap::Folder> remote,
                                                      Glib::RefPtr<Gio::Cancellable> cancellable) {
  auto& validity = remote->get_properties()->get_uid_validity();
  const size_t size = message ? message->get_size() : 0;
  // UIDs noted under another UIDVALIDITY say nothing about this mailbox. The size limits keep both
  // bounds below within 32 bits: size 0 would make size - 1 wrap round, and UINT32_MAX would make
  // size + 1 wrap to 0.
  if (entry.attempted_from <= 0 || !validity || validity->get_value() != entry.uid_validity ||
      !Imap::UID::is_value_valid(entry.attempted_from) || size == 0 || size >= UINT32_MAX)
    co_return false;
  // With a noted UIDNEXT of 120 this searches 120:*. In IMAP such a range also matches the last
  // message when its UID is lower, so a hit in the range alone proves nothing and the further
  // criteria are needed.
  auto criteria = Imap::SearchCriteria::create(Imap::SearchCriterion::message_set(
      *Imap::MessageSet::create_uid_range_to_highest(Imap::UID(entry.attempted_from))));
  // Another client's message of the same size (a draft saved on another device) is not ours: the size
  // alone decides only for a message without a Message-ID.
  if (auto id = message_id_of(message)) criteria->and_(*Imap::SearchCriterion::header("Message-ID", *id));
  // IMAP's LARGER and SMALLER are both strict, so together they pin the exact size: for 5000
  // bytes, larger than 4999 and smaller than 5001.
  criteria->and_(*Imap::SearchCriterion::larger(uint32_t(size - 1)));
  criteria->and_(*Imap::SearchCriterion::smaller(uint32_t(size + 1)));
  auto found = co_await remote->search_async(criteria, std::move(cancellable));
  co_return found && !found->empty();
}

// Success, a refusal and a cancellation remove the entry; a lost connection releases it, so it
// stays for a later replay. The cancellation needs its own test because ends_journalled_action
// answers false for it.
void MinimalFolder::settle_journal_entry(int64_t id, const std::exception_ptr& err) {
  auto journal = get_replay_journal();
  if (!journal) return;
  // As the queue decides whether to back the operation out: a cancelled one is given up.
  if (err && !is_cancellation(err) && !ends_journalled_action(err))
    journal->release(id);
  else
    journal->remove(id);
}

// Extends the caller's list with emails whose removal is journalled for this folder. The list is
// taken by reference, so it must outlive the task, and it stays untouched when there is nothing to
// add.
Halcyra::Task<void> MinimalFolder::add_journalled_removals_async(ReplayOperation::IdList& ids,
                                                                 Glib::RefPtr<Gio::Cancellable> cancellable) {
  auto keep = self();
  auto journal = get_replay_journal();
  auto& validity = local_folder_->get_properties()->get_uid_validity();
  if (!journal || !validity || !validity->is_valid()) co_return;
  std::vector<std::shared_ptr<Imap::UID>> uids;
  for (auto value : journal->get_removal_uids(get_path()->as_list(), validity->get_value()))
    uids.push_back(Imap::UID::create(value));
  if (uids.empty()) co_return;
  // Emails waiting for removal may already be marked so in the local store, so the lookup has to
  // ask for marked ones too.
  auto found = co_await local_folder_->get_ids_async(
      std::move(uids), ImapDB::Folder::ListFlags::INCLUDE_MARKED_FOR_REMOVE, std::move(cancellable));
  if (found) ids.insert(ids.end(), found->begin(), found->end());
}

// Drops the local rows of emails whose removal was replayed. The UIDs are mapped to ids while the
// rows still exist; then the rows are detached, the open queue is told, and the removal is
// announced last, so listeners find the store already up to date.
Halcyra::Task<void> MinimalFolder::detach_replayed_async(int64_t uid_validity, std::vector<int64_t> values,
                                                         Glib::RefPtr<Gio::Cancellable> cancellable) {
  auto keep = self();
  auto& validity = local_folder_->get_properties()->get_uid_validity();
  // Rows of another UIDVALIDITY are other messages.
  if (!validity || validity->get_value() != uid_validity || values.empty()) co_return;
  std::vector<std::shared_ptr<Imap::UID>> uids;
  for (auto value : values) uids.push_back(Imap::UID::create(value));
  auto found = co_await local_folder_->get_ids_async(
      std::move(uids), ImapDB::Folder::ListFlags::INCLUDE_MARKED_FOR_REMOVE, cancellable);
  // Emails already gone from the store are not announced a second time.
  if (!found || found->empty()) co_return;
  ImapDB::Folder::IdList ids(found->begin(), found->end());
  co_await local_folder_->detach_multiple_emails_async(ids, std::move(cancellable));
  // The queue can be absent, as has_unconfirmed_changes also allows for.
  if (replay_queue_) replay_queue_->notify_remote_removed_ids(ReplayOperation::IdList(ids.begin(), ids.end()));
  notify_marked_email_removed(IdList(ids.begin(), ids.end()));
}

namespace {
// The folder's MARK entries under its current UIDVALIDITY, in the order they were made.
std::vector<const ReplayJournal::Entry*> journalled_marks(const ReplayJournal* journal,
                                                          const std::vector<std::string>& folder,
                                                          const std::shared_ptr<Imap::UIDValidity>& validity) {
  // The pointers lead into the journal's own list, so they hold only while the journal lives and
  // its entries do not change. Both callers keep a shared_ptr to the journal and use the result
  // without awaiting in between.
  std::vector<const ReplayJournal::Entry*> marks;
  if (!journal || !validity || !validity->is_valid()) return marks;
  for (auto& entry : journal->get_entries())
    if (entry.kind == ReplayJournal::Kind::MARK && entry.uid_validity == validity->get_value() &&
        entry.folder == folder)
      marks.push_back(&entry);
  return marks;
}
}  // namespace

// A UID appears once for each entry that names it: marks on 5, 7 and then on 7, 9 give 5, 7, 7, 9.
std::vector<int64_t> MinimalFolder::get_journalled_mark_uids() const {
  std::vector<int64_t> uids;
  auto journal = get_replay_journal();
  for (auto* entry : journalled_marks(journal.get(), get_path()->as_list(),
                                      local_folder_->get_properties()->get_uid_validity()))
    uids.insert(uids.end(), entry->uids.begin(), entry->uids.end());
  return uids;
}

// Lays the journalled flag changes for one email over the given flags. Entries apply in the order
// they were made, so the later one wins: a flag added by the first and removed by the second ends
// up absent.
void MinimalFolder::apply_journalled_marks(int64_t uid, EmailFlags& flags) const {
  auto journal = get_replay_journal();
  for (auto* entry : journalled_marks(journal.get(), get_path()->as_list(),
                                      local_folder_->get_properties()->get_uid_validity())) {
    // One entry can cover many emails; those that do not name this UID are passed over.
    if (std::find(entry->uids.begin(), entry->uids.end(), uid) == entry->uids.end()) continue;
    // As the store applied it: the additions, then the removals.
    for (auto& name : entry->flags_to_add) flags.add(NamedFlag(name));
    for (auto& name : entry->flags_to_remove) flags.remove(NamedFlag(name));
  }
}

// Null flags give an empty list, so an entry can be filled without a test for null.
std::vector<std::string> MinimalFolder::flag_names(const std::shared_ptr<EmailFlags>& flags) {
  std::vector<std::string> names;
  if (flags)
    for (auto& flag : flags->get_all()) names.push_back(flag.get_name());
  return names;
}

// The way back from flag_names, except that an empty list becomes null: an empty set of flags does
// not return as an empty set.
std::shared_ptr<EmailFlags> MinimalFolder::flags_from_names(const std::vector<std::string>& names) {
  if (names.empty()) return nullptr;
  auto flags = EmailFlags::create();
  for (auto& name : names) flags->add(NamedFlag(name));
  return flags;
}

}  // namespace Mirel::ImapEngine
