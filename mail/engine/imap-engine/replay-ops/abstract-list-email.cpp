/*
 * Completes a listing of emails from the store and, for what the store lacks, from the server.
 * Emails that have the required fields gather in `accumulator`, while unfulfilled_ maps each
 * remaining UID to the fields it still needs; take_local() and expand_vector_async() feed that
 * map. replay_remote_async() then checks the store once more, groups the leftover UIDs by missing
 * fields and fetches them in batches. Each batch writes to the store first and then returns its
 * emails, and the owner hears of newly created ones after all batches are in.
 */
#include "mail/engine/imap-engine/replay-ops/abstract-list-email.h"

#include <algorithm>

#include "common/awaiters.h"
#include "common/log.h"
#include "common/printf.h"
#include "mail/engine/api/email.h"
#include "mail/engine/imap-db/folder.h"
#include "mail/engine/imap-engine/minimal-folder.h"
#include "mail/engine/imap-engine/replay-ops/email-ids.h"
#include "mail/engine/imap/api/imap-folder.h"
#include "mail/engine/imap/message/imap-db-email-identifier.h"
#include "mail/engine/imap/message/message-set.h"
#include "mail/engine/imap/message/sequence-number.h"

namespace Mirel::ImapEngine {

using EmailFieldUtil::fulfills;

namespace {
// Fetches that the store could serve after all, over every listing: only for the log.
int fetches_avoided = 0;
const char* yes_no(bool value) { return value ? "true" : "false"; }
}  // namespace

// The masked bits are cast straight across, so these two flags must have the same values in both
// enums. Flags such as LOCAL_ONLY and FORCE_UPDATE are dropped.
ImapDB::Folder::ListFlags to_local_list_flags(FolderListFlags flags) {
  return ImapDB::Folder::ListFlags(
      unsigned(flags) & unsigned(FolderListFlags::INCLUDING_ID | FolderListFlags::OLDEST_TO_NEWEST));
}

AbstractListEmail::AbstractListEmail(std::string name, std::shared_ptr<MinimalFolder> owner,
                                     EmailField required_fields, FolderListFlags flags,
                                     Glib::RefPtr<Gio::Cancellable> cancellable)
    : SendReplayOperation(std::move(name), OnError::IGNORE),
      owner_(std::move(owner)),
      required_fields_(required_fields),
      flags_(flags),
      cancellable_(std::move(cancellable)) {}

// Takes removed emails out of both halves of the state, so they are neither returned nor asked for
// in a fetch that has yet to be prepared. An id without a UID can only match in the accumulator.
void AbstractListEmail::notify_remote_removed_ids(const IdList& ids) {
  std::erase_if(accumulator, [&](const std::shared_ptr<Email>& email) {
    return std::any_of(ids.begin(), ids.end(),
                       [&](const auto& id) { return email->get_id()->equal_to(*id); });
  });
  for (auto& id : ids)
    if (id->get_uid()) unfulfilled_.erase(id->get_uid()->get_value());
}

void AbstractListEmail::add_unfulfilled_fields(int64_t uid, EmailField fields) {
  g_return_if_fail(Imap::UID::is_value_valid(uid));
  // Fields add up: a UID noted first for A and later for B ends up needing A and B.
  unfulfilled_[uid] = unfulfilled_[uid] | fields;
}

// Sorts a store listing into finished and unfinished. If A and B are required and an email has
// only A, its UID is noted for B alone. An incomplete email without a UID is left out, as the
// server could not be asked for it.
void AbstractListEmail::take_local(const std::optional<std::vector<std::shared_ptr<Email>>>& listed) {
  if (!listed) return;
  for (auto& email : *listed) {
    auto id = std::dynamic_pointer_cast<ImapDB::EmailIdentifier>(email->get_id());
    if (fulfills(email->get_fields(), required_fields_))
      accumulator.push_back(email);
    else if (id && id->get_uid())
      add_unfulfilled_fields(id->get_uid()->get_value(), required_fields_ & ~email->get_fields());
  }
}

std::string AbstractListEmail::describe_state() const {
  return Halcyra::format("required_fields=%Xh local_only=%s force_update=%s", unsigned(required_fields_),
                         yes_no(has_flag(FolderListFlags::LOCAL_ONLY)),
                         yes_no(has_flag(FolderListFlags::FORCE_UPDATE)));
}

Halcyra::Task<Trillian> AbstractListEmail::is_fully_expanded_async() {
  int remote_count = -1;
  owner_->get_remote_counts(&remote_count, nullptr);
  // A negative count means the server's total is not known, so no comparison can be made.
  if (remote_count < 0) co_return Trillian::UNKNOWN;
  // Emails marked for removal are counted because the server may still hold them: 98 plain and 2
  // marked against 100 on the server is fully expanded.
  int local_count = co_await owner_->get_local_folder()->get_email_count_async(
      ImapDB::Folder::ListFlags::INCLUDE_MARKED_FOR_REMOVE, cancellable_);
  co_return local_count >= remote_count ? Trillian::TRUE_ : Trillian::FALSE_;
}

// Finds emails on the server that the store does not know yet and returns their UIDs, also noting
// them in unfulfilled_. The set is empty when the remote count is unknown, the store already holds
// as many emails, or the starting UID has no position.
Halcyra::Task<std::set<int64_t>> AbstractListEmail::expand_vector_async(
    std::shared_ptr<Imap::UID> initial_uid, int count) {
  std::set<int64_t> found;
  const int64_t remote_count = owner_->get_remote_counts(nullptr, nullptr);
  if (remote_count < 0) co_return found;
  const int64_t local_count = co_await owner_->get_local_folder()->get_email_count_async(
      ImapDB::Folder::ListFlags::INCLUDE_MARKED_FOR_REMOVE, cancellable_);
  if (local_count >= remote_count) co_return found;
  std::optional<int64_t> high_pos;
  // Treats the stored emails as the newest ones on the server: with 100 there and 30 stored, those
  // take positions 71 to 100 and the unknown part ends at 70.
  if (local_count > 0) high_pos = std::max<int64_t>(remote_count - local_count, 1);
  int64_t low_pos;
  if (!oldest_to_newest()) {
    // `count` positions ending just below the stored emails: never one more than asked for.
    int64_t top = remote_count - local_count;
    // With 100 on the server, 30 stored and count 20, top is 70 and low_pos is 51, so 51 to 70 is
    // exactly 20 positions. Near the start of the mailbox it stops at 1.
    low_pos = std::max<int64_t>(top - int64_t(count) + 1, 1);
    // Without a starting email the range is left open to the highest position, which also picks up
    // mail newer than the stored ones; those already stored are filtered out further down.
    if (!initial_uid || local_count == 0) high_pos.reset();
  } else if (!initial_uid) {
    // Oldest first with no start: from the first position up to the edge of the stored emails.
    // `count` does not limit the range in this direction.
    low_pos = 1;
  } else {
    auto remote = owner_->require_remote_folder();
    auto at = Imap::MessageSet::create_uid(*initial_uid);
    // The range is in sequence positions, so the starting UID must first be turned into one by the
    // server.
    auto map = co_await remote->uid_to_position_async(at, cancellable_);
    auto it = map ? map->find(initial_uid) : decltype(map->end()){};
    if (!map || it == map->end()) {
      HLOG_DEBUG("%s: Unable to expand vector for initial_uid=%s: unable to convert to position",
                 to_string().c_str(), initial_uid->to_string().c_str());
      co_return found;
    }
    low_pos = it->second->get_value();
  }
  // Happens when the start already lies among the stored emails: position 80 with high_pos 70
  // leaves nothing to add.
  if (high_pos && *high_pos < low_pos) {
    HLOG_DEBUG("%s: Aborting vector expansion, low_pos=%lld > high_pos=%lld", owner_->to_string().c_str(),
               (long long)low_pos, (long long)*high_pos);
    co_return found;
  }
  auto msg_set = high_pos ? Imap::MessageSet::create_range_by_first_last(Imap::SequenceNumber(low_pos),
                                                                         Imap::SequenceNumber(*high_pos))
                          : Imap::MessageSet::create_range_to_highest(Imap::SequenceNumber(low_pos));
  HLOG_DEBUG(
      "%s: Performing vector expansion using %s for initial_uid=%s count=%d actual_count=%lld "
      "local_count=%lld "
      "remote_count=%lld oldest_to_newest=%s",
      owner_->to_string().c_str(), msg_set->to_string().c_str(),
      initial_uid ? initial_uid->to_string().c_str() : "(null)", count,
      high_pos ? (long long)(*high_pos - low_pos + 1) : -1LL, (long long)local_count, (long long)remote_count,
      yes_no(oldest_to_newest()));
  auto remote = owner_->require_remote_folder();
  // No fields are asked for, as only the UIDs matter at this point.
  auto emails = co_await remote->list_email_async(msg_set, EmailField::NONE, cancellable_);
  std::vector<std::shared_ptr<Imap::UID>> uids;
  for (auto& email : emails) {
    auto id = std::dynamic_pointer_cast<ImapDB::EmailIdentifier>(email->get_id());
    if (id && id->get_uid()) {
      uids.push_back(id->get_uid());
      found.insert(id->get_uid()->get_value());
    }
  }
  if (!uids.empty()) {
    // Includes emails marked for removal; otherwise one the user just removed would look new and
    // be fetched again.
    auto known = co_await owner_->get_local_folder()->get_ids_async(
        uids, ImapDB::Folder::ListFlags::INCLUDE_MARKED_FOR_REMOVE, cancellable_);
    if (known)
      for (auto& id : *known)
        if (id->get_uid()) found.erase(id->get_uid()->get_value());
  }
  // Puts the new UIDs up for fetching with PROPERTIES at the least; add_unfulfilled_fields() can
  // add more to the same UIDs.
  for (int64_t uid : found) add_unfulfilled_fields(uid, EmailField::PROPERTIES);
  HLOG_DEBUG("%s: Vector expansion completed (%d new email)", owner_->to_string().c_str(), int(found.size()));
  co_return found;
}

// Looks again at the store just before going to the server, since the missing fields may have
// arrived since the local listing. Returns how many UIDs were settled that way.
Halcyra::Task<int> AbstractListEmail::remove_fulfilled_uids_async() {
  // A forced update must reach the server even when the store has everything.
  if (has_flag(FolderListFlags::FORCE_UPDATE)) co_return 0;
  auto local = owner_->get_local_folder();
  auto flags = to_local_list_flags(flags_);
  std::vector<std::shared_ptr<Imap::UID>> uids;
  for (auto& [uid, fields] : unfulfilled_) uids.push_back(Imap::UID::create(uid));
  auto fields = co_await local->list_email_fields_by_uid_async(std::move(uids), flags, cancellable_);
  if (!fields) co_return 0;
  std::vector<std::shared_ptr<ImapDB::EmailIdentifier>> fulfilled;
  for (auto& [id, present] : *fields) {
    auto local_id = std::dynamic_pointer_cast<ImapDB::EmailIdentifier>(id);
    if (local_id && local_id->get_uid() && fulfills(present, required_fields_)) fulfilled.push_back(local_id);
  }
  if (fulfilled.empty()) co_return 0;
  // Moves one email from wanted to done; both steps belong together, or it would be listed twice.
  auto take = [&](const std::shared_ptr<Email>& email, const std::shared_ptr<ImapDB::EmailIdentifier>& id) {
    accumulator.push_back(email);
    unfulfilled_.erase(id->get_uid()->get_value());
  };
  // All in one transaction; should one of them fail, each on its own, so only that one is left to the
  // server fetch.
  std::optional<std::vector<std::shared_ptr<Email>>> loaded;
  try {
    loaded = co_await local->fetch_emails_async(fulfilled, required_fields_, flags, cancellable_);
  } catch (const Glib::Error& err) {
    // Only cancellation ends the operation here; after another error `loaded` stays empty and the
    // one-by-one path below runs.
    if (Halcyra::is_cancelled(err)) throw;
  }
  if (loaded) {
    // Pairs by index, relying on the loaded emails coming back in the order of `fulfilled`.
    for (size_t i = 0; i < fulfilled.size(); ++i) take((*loaded)[i], fulfilled[i]);
    co_return int(fulfilled.size());
  }
  int removed = 0;
  for (auto& id : fulfilled) {
    try {
      take(co_await local->fetch_email_async(id, required_fields_, flags, cancellable_), id);
      ++removed;
    } catch (const Glib::Error& err) {
      if (Halcyra::is_cancelled(err)) throw;
    }
  }
  co_return removed;
}

Halcyra::Task<std::vector<std::shared_ptr<Email>>> AbstractListEmail::fetch_batch_async(
    std::vector<std::shared_ptr<Imap::UID>> uids, EmailField fields, IdList& created) {
  // Keeps the operation alive while this batch is suspended, because it uses members after each
  // await.
  auto keep = std::static_pointer_cast<AbstractListEmail>(shared_from_this());
  std::vector<std::shared_ptr<Email>> result;
  auto msg_sets = Imap::MessageSet::uid_sparse(uids);
  if (msg_sets.empty()) co_return result;
  auto remote = owner_->require_remote_folder();
  // One set is enough because the caller passes no more than MAX_SPARSE_VALUES_PER_SET UIDs per
  // batch.
  auto first_set = msg_sets.front();
  auto bound = co_await answer_bound_of(owner_->get_local_folder(), uids, fields, cancellable_);
  auto listed = co_await remote->list_email_async(first_set, fields, cancellable_, bound);
  auto emails = without_pending_flags(*owner_, std::move(listed));
  if (emails.empty()) co_return result;
  auto local = owner_->get_local_folder();
  // Emails the server gave only part of are read back whole with the writing; any that could not be,
  // from the store afterwards, all in one transaction.
  auto stored = co_await local->create_or_merge_and_load_async(emails, required_fields_, cancellable_);
  std::vector<size_t> partial;
  std::vector<std::shared_ptr<ImapDB::EmailIdentifier>> partial_ids;
  for (auto& email : emails) {
    auto it = stored.created.find(email);
    // An email with no entry in the store's answer was not written, so it is not passed on.
    if (it == stored.created.end()) continue;
    auto id = std::dynamic_pointer_cast<ImapDB::EmailIdentifier>(email->get_id());
    // The flag tells a newly created email from a merged one; only new ones are reported as
    // inserted.
    if (it->second && id) created.push_back(id);
    if (!fulfills(email->get_fields(), required_fields_)) {
      if (auto loaded = stored.loaded.find(email); loaded != stored.loaded.end()) {
        result.push_back(loaded->second);
        continue;
      }
      // Remembers the slot that the incomplete email is about to take. For a complete email
      // followed by an incomplete one, this records 1, and result[1] is replaced below, so the
      // order is kept.
      partial.push_back(result.size());
      partial_ids.push_back(id);
    }
    result.push_back(email);
  }
  if (!partial_ids.empty()) {
    auto loaded = co_await local->fetch_emails_async(std::move(partial_ids), required_fields_,
                                                     ImapDB::Folder::ListFlags::NONE, cancellable_);
    // partial[i] and partial_ids[i] were pushed together, so loaded[i] belongs in slot partial[i].
    for (size_t i = 0; i < partial.size(); ++i) result[partial[i]] = std::move(loaded[i]);
  }
  co_return result;
}

Halcyra::Task<ReplayOperation::Status> AbstractListEmail::replay_remote_async() {
  if (unfulfilled_.empty()) co_return Status::COMPLETED;
  int removed = co_await remove_fulfilled_uids_async();
  if (removed > 0) {
    fetches_avoided += removed;
    HLOG_DEBUG("[%s] %d previously-fulfilled fetches avoided in list operation, %d total",
               owner_->to_string().c_str(), removed, fetches_avoided);
    // The store may have settled the last open UID, in which case the server is not contacted at
    // all.
    if (unfulfilled_.empty()) co_return Status::COMPLETED;
  }
  // UIDs needing the same groups are fetched together, at most 50 to a command.
  std::map<EmailField, std::vector<std::shared_ptr<Imap::UID>>> groups;
  // Builds its own UID lists, so the batches do not depend on unfulfilled_ staying unchanged while
  // they are under way. 120 UIDs lacking the same fields become batches of 50, 50 and 20.
  for (auto& [uid, fields] : unfulfilled_) groups[fields].push_back(Imap::UID::create(uid));
  struct Batch {
    std::vector<std::shared_ptr<Imap::UID>> uids;
    EmailField fields;
    IdList created;
  };
  std::vector<Batch> batches;
  for (auto& [fields, uids] : groups)
    for (size_t start = 0; start < uids.size(); start += Imap::MessageSet::MAX_SPARSE_VALUES_PER_SET)
      batches.push_back(
          {std::vector<std::shared_ptr<Imap::UID>>(
               uids.begin() + start,
               uids.begin() + std::min(uids.size(), start + Imap::MessageSet::MAX_SPARSE_VALUES_PER_SET)),
           fields,
           {}});
  std::vector<Halcyra::Task<std::vector<std::shared_ptr<Email>>>> tasks;
  // Each task holds a reference to its batch's `created`, so `batches` must be complete before
  // this loop and must not grow or go away until when_all() returns.
  for (auto& batch : batches) tasks.push_back(fetch_batch_async(batch.uids, batch.fields, batch.created));
  auto results = co_await Halcyra::when_all(std::move(tasks));
  IdList created;
  // Results are matched to batches by index, in the order the tasks were added.
  for (size_t i = 0; i < results.size(); ++i) {
    accumulator.insert(accumulator.end(), results[i].begin(), results[i].end());
    created.insert(created.end(), batches[i].created.begin(), batches[i].created.end());
  }
  // Announced once for all batches together, after the store has the emails, so a listener that
  // looks them up will find them.
  if (!created.empty()) {
    Folder::IdList ids(created.begin(), created.end());
    owner_->replay_notify_email_inserted(ids);
    owner_->replay_notify_email_locally_inserted(ids);
  }
  co_return Status::COMPLETED;
}

}  // namespace Mirel::ImapEngine
