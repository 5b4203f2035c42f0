/*
 * Helpers that lead from the store's identifiers to server UIDs and keep the two sides consistent
 * around a replay. An expunge resolves its identifiers through uids_of() and sends the UIDs in
 * message sets, while show_removed_again_async() takes back a removal made locally. For fetches,
 * one helper drops flags that a waiting change would contradict and another derives a response
 * bound from stored sizes. The coroutines take their arguments by value, so these outlive each
 * suspension.
 */
#include "mail/engine/imap-engine/replay-ops/email-ids.h"

#include <algorithm>
#include <unordered_set>

#include "mail/engine/api/email.h"
#include "mail/engine/imap-db/folder.h"
#include "mail/engine/imap-engine/minimal-folder.h"
#include "mail/engine/imap-engine/replay-queue.h"
#include "mail/engine/imap/api/imap-folder.h"
#include "mail/engine/imap/command/fetch-command.h"
#include "mail/engine/imap/message/imap-db-email-identifier.h"
#include "mail/engine/imap/message/message-set.h"

namespace Mirel::ImapEngine {

// Each id is checked against the whole of removed, so 200 ids and 50 removed ones cost up to
// 10,000 comparisons. Entries of ids must not be null, whereas null entries in removed are passed
// over.
void remove_ids(ReplayOperation::IdList& ids, const ReplayOperation::IdList& removed) {
  if (removed.empty()) return;
  std::erase_if(ids, [&](const auto& id) { return contains_id(removed, *id); });
}

// Compares with equal_to() rather than by pointer, since separate objects can name the same email.
bool contains_id(const ReplayOperation::IdList& ids, const ImapDB::EmailIdentifier& id) {
  return std::any_of(ids.begin(), ids.end(), [&](const auto& other) { return other && other->equal_to(id); });
}

Folder::IdList to_folder_ids(const ReplayOperation::IdList& ids) {
  return Folder::IdList(ids.begin(), ids.end());
}

}  // namespace Mirel::ImapEngine

namespace Mirel::ImapEngine {

Halcyra::Task<std::vector<std::shared_ptr<Imap::UID>>> uids_of(std::shared_ptr<ImapDB::Folder> folder,
                                                               ReplayOperation::IdList ids,
                                                               Glib::RefPtr<Gio::Cancellable> cancellable) {
  std::vector<std::shared_ptr<Imap::UID>> uids;
  if (ids.empty()) co_return uids;
  ImapDB::Folder::IdList local_ids(ids.begin(), ids.end());
  // Emails already marked as removed are included, because an expunge still needs the UIDs of
  // those the store hides. An absent result becomes an empty list.
  auto found = co_await folder->get_uids_async(
      std::move(local_ids), ImapDB::Folder::ListFlags::INCLUDE_MARKED_FOR_REMOVE, std::move(cancellable));
  if (found) uids.assign(found->begin(), found->end());
  co_return uids;
}

Halcyra::Task<void> expunge_on_server_async(std::shared_ptr<MinimalFolder> folder,
                                            ReplayOperation::IdList ids,
                                            Glib::RefPtr<Gio::Cancellable> cancellable) {
  auto local = folder->get_local_folder();
  auto uids = co_await uids_of(local, std::move(ids), cancellable);
  // Checked before the remote folder is required, so an operation with nothing left to expunge
  // does not need a connection.
  if (uids.empty()) co_return;
  auto remote = folder->require_remote_folder();
  auto sets = Imap::MessageSet::uid_sparse(uids);
  co_await remote->remove_email_async(std::move(sets), std::move(cancellable));
}

Halcyra::Task<void> show_removed_again_async(std::shared_ptr<MinimalFolder> folder,
                                             ReplayOperation::IdList ids, int count,
                                             Glib::RefPtr<Gio::Cancellable> cancellable) {
  if (!ids.empty()) {
    // A copy, as ids is needed again for the notification. The mark is cleared first, so listeners
    // that look in the store find the emails visible.
    std::optional<ImapDB::Folder::IdList> local_ids(std::in_place, ids.begin(), ids.end());
    co_await folder->get_local_folder()->mark_removed_async(std::move(local_ids), false,
                                                            std::move(cancellable));
    folder->replay_notify_email_inserted(to_folder_ids(ids));
  }
  // Sent even when ids is empty; count is passed on as the caller gave it.
  folder->replay_notify_email_count_changed(count, FolderCountChangeReason::INSERTED);
}

namespace {
// Every group of `email` but its flags.
std::shared_ptr<Email> copy_without_flags(const Email& email) {
  // Built group by group, so a group added to EmailField needs a line here too or it is lost from
  // the copy.
  auto copy = Email::create(email.get_id());
  const auto fields = email.get_fields();
  auto has = [&](EmailField field) { return (fields & field) != EmailField::NONE; };
  if (has(EmailField::DATE)) copy->set_send_date(email.get_date());
  if (has(EmailField::ORIGINATORS))
    copy->set_originators(email.get_from(), email.get_sender(), email.get_reply_to());
  if (has(EmailField::RECEIVERS)) copy->set_receivers(email.get_to(), email.get_cc(), email.get_bcc());
  if (has(EmailField::REFERENCES))
    copy->set_full_references(email.get_message_id(), email.get_in_reply_to(), email.get_references());
  if (has(EmailField::SUBJECT)) copy->set_message_subject(email.get_subject());
  if (has(EmailField::HEADER)) copy->set_message_header(email.get_header());
  if (has(EmailField::BODY)) copy->set_message_body(email.get_body());
  if (has(EmailField::PROPERTIES)) copy->set_email_properties(email.get_properties());
  if (has(EmailField::PREVIEW)) copy->set_message_preview(email.get_preview());
  copy->add_attachments(email.get_attachments());
  return copy;
}
}  // namespace

// Keeps a fetched flag state from overwriting a local change the server has not received yet. With
// a change pending on UID 7, fetched emails 7 and 8 come back as a flagless copy of 7 and the
// untouched 8. The original email object is not modified.
std::vector<std::shared_ptr<Email>> without_pending_flags(const MinimalFolder& folder,
                                                          std::vector<std::shared_ptr<Email>> emails) {
  if (emails.empty()) return emails;
  ReplayOperation::IdList pending;
  if (auto& queue = folder.get_replay_queue()) queue->get_ids_with_pending_flags(pending);
  // A server's email knows its UID alone, the store's its row too: the UID is what both share.
  std::unordered_set<int64_t> uids;
  for (auto& id : pending)
    if (id->get_uid()) uids.insert(id->get_uid()->get_value());
  // Marks held in the journal count as well as those in the queue.
  for (auto uid : folder.get_journalled_mark_uids()) uids.insert(uid);
  if (uids.empty()) return emails;
  for (auto& email : emails) {
    if ((email->get_fields() & EmailField::FLAGS) == EmailField::NONE) continue;
    auto id = std::dynamic_pointer_cast<ImapDB::EmailIdentifier>(email->get_id());
    if (id && id->get_uid() && uids.count(id->get_uid()->get_value())) email = copy_without_flags(*email);
  }
  return emails;
}

Halcyra::Task<std::optional<uint64_t>> answer_bound_of(std::shared_ptr<ImapDB::Folder> folder,
                                                       std::vector<std::shared_ptr<Imap::UID>> uids,
                                                       EmailField fields,
                                                       Glib::RefPtr<Gio::Cancellable> cancellable) {
  // Flags, dates and sizes come in a response held to the small bound anyway.
  if ((fields & ~(EmailField::FLAGS | EmailField::PROPERTIES)) == EmailField::NONE || uids.empty())
    co_return std::nullopt;
  // Taken before uids is moved from.
  const size_t asked = uids.size();
  auto sizes = co_await folder->list_email_sizes_by_uid_async(std::move(uids), std::move(cancellable));
  // One unknown size makes the sum useless as a bound: with three UIDs asked and two sizes found,
  // the third email could exceed it. No bound is returned then.
  if (sizes.size() != asked) co_return std::nullopt;
  std::vector<int64_t> known;
  for (auto& [uid, size] : sizes) known.push_back(size);
  co_return Imap::FetchCommand::answer_bound_for(known);
}

}  // namespace Mirel::ImapEngine
