/*
 * Two listings that split their work the same way: the local half collects the emails the store
 * can answer in full and records, by UID, the fields the others lack. The remote half of the base
 * class then works from those records. ListEmailByID runs from a starting point and may first
 * widen the range of known messages, while ListEmailBySparseID takes a given set and finishes
 * locally once nothing is recorded as lacking.
 */
#include "mail/engine/imap-engine/replay-ops/list-email-by-id.h"

#include <climits>

#include "common/printf.h"
#include "mail/engine/api/email.h"
#include "mail/engine/imap-engine/minimal-folder.h"
#include "mail/engine/imap-engine/replay-ops/email-ids.h"
#include "mail/engine/imap/message/imap-db-email-identifier.h"

namespace Mirel::ImapEngine {

using EmailFieldUtil::fulfills;

namespace {
const char* yes_no(bool value) { return value ? "true" : "false"; }
}  // namespace

ListEmailByID::ListEmailByID(std::shared_ptr<MinimalFolder> owner,
                             std::shared_ptr<ImapDB::EmailIdentifier> initial_id, int count,
                             EmailField required_fields, FolderListFlags flags,
                             Glib::RefPtr<Gio::Cancellable> cancellable)
    : AbstractListEmail("ListEmailByID", std::move(owner), required_fields, flags, std::move(cancellable)),
      initial_id_(std::move(initial_id)),
      count_(count) {}

Halcyra::Task<ReplayOperation::Status> ListEmailByID::replay_local_async() {
  // Nothing is read here, so the remote half starts with initial_uid_ unset and a fulfilled count
  // of 0.
  if (has_flag(FolderListFlags::FORCE_UPDATE)) co_return Status::CONTINUE;
  auto listed = co_await owner_->get_local_folder()->list_email_by_id_async(
      initial_id_, count_, required_fields_,
      to_local_list_flags(flags_) | ImapDB::Folder::ListFlags::PARTIAL_OK, cancellable_);
  const bool including = has_flag(FolderListFlags::INCLUDING_ID);
  std::vector<std::shared_ptr<Email>> fulfilled;
  if (listed)
    for (auto& email : *listed) {
      auto id = std::dynamic_pointer_cast<ImapDB::EmailIdentifier>(email->get_id());
      // Without a UID a row can neither mark the expansion point nor be asked for on the server,
      // so it is left out even if its fields are complete.
      if (!id || !id->get_uid()) continue;
      auto& uid = id->get_uid();
      // Finds the UID the remote half expands from. If the initial email belongs to the listing,
      // its own UID serves; otherwise it is the edge of the listed rows nearest the start. For
      // UIDs 12, 15 and 20 that is 12 when listing oldest to newest and 20 the other way.
      if (including) {
        if (initial_id_ && id->equal_to(*initial_id_)) initial_uid_ = uid;
      } else if (!initial_uid_ || (oldest_to_newest() ? uid->get_value() < initial_uid_->get_value()
                                                      : uid->get_value() > initial_uid_->get_value())) {
        initial_uid_ = uid;
      }
      if (fulfills(email->get_fields(), required_fields_))
        fulfilled.push_back(email);
      else
        add_unfulfilled_fields(uid->get_value(), required_fields_ & ~email->get_fields());
    }
  fulfilled_count_ = int(fulfilled.size());
  accumulator.insert(accumulator.end(), fulfilled.begin(), fulfilled.end());
  if (has_flag(FolderListFlags::LOCAL_ONLY)) co_return Status::COMPLETED;
  // INT_MAX stands for no limit. A limited listing ends here only when enough rows are complete
  // and none lacks fields: of 50 asked for, 50 complete rows finish it, while 48 complete and 2
  // partial ones go on to the server.
  if (count_ != INT_MAX)
    co_return get_unfulfilled_count() == 0 && fulfilled_count_ >= count_ ? Status::COMPLETED
                                                                         : Status::CONTINUE;
  // Rows the store holds without the asked fields (a message only its UID is known of, or one the
  // open found on the server) are fetched, never left out of the listing.
  if (get_unfulfilled_count() > 0) co_return Status::CONTINUE;
  // Towards older mail, anything but a definite yes about the store knowing the whole folder leads
  // to the server. Towards newer mail the complete local rows are enough.
  if (!oldest_to_newest())
    co_return co_await is_fully_expanded_async() == Trillian::TRUE_ ? Status::COMPLETED : Status::CONTINUE;
  co_return Status::COMPLETED;
}

Halcyra::Task<ReplayOperation::Status> ListEmailByID::replay_remote_async() {
  if (co_await is_fully_expanded_async() == Trillian::FALSE_) {
    // Oldest to newest, expansion is needed only when the starting point is absent or its UID
    // unknown. The other way, an unlimited listing or an unknown start expands, and a limited one
    // does so only when short: 30 complete and 10 partial rows are 40 of 50, so it expands, while
    // 45 and 5 do not.
    bool expand;
    if (oldest_to_newest())
      expand = !initial_id_ || !initial_uid_;
    else if (count_ == INT_MAX)
      expand = true;
    else if (initial_id_ && !initial_uid_)
      expand = true;
    else
      expand = get_unfulfilled_count() + fulfilled_count_ < count_;
    if (expand) {
      // Has to come before the base class's remote half, so that the UIDs found are already
      // recorded as lacking every asked field when it runs.
      auto found = co_await expand_vector_async(initial_uid_, count_);
      for (int64_t uid : found) add_unfulfilled_fields(uid, required_fields_);
    }
  }
  co_return co_await AbstractListEmail::replay_remote_async();
}

std::string ListEmailByID::describe_state() const {
  return Halcyra::format("%s initial_id=%s count=%u incl=%s newest_to_oldest=%s",
                         AbstractListEmail::describe_state().c_str(),
                         initial_id_ ? initial_id_->to_string().c_str() : "(null)", unsigned(count_),
                         yes_no(has_flag(FolderListFlags::INCLUDING_ID)), yes_no(!oldest_to_newest()));
}

ListEmailBySparseID::ListEmailBySparseID(std::shared_ptr<MinimalFolder> owner, IdList ids,
                                         EmailField required_fields, FolderListFlags flags,
                                         Glib::RefPtr<Gio::Cancellable> cancellable)
    : AbstractListEmail("ListEmailBySparseID", std::move(owner), required_fields, flags,
                        std::move(cancellable)),
      ids_(std::move(ids)) {}

// ids_ feeds the local half, while UIDs already recorded are kept by the base class, so the notice
// goes to both.
void ListEmailBySparseID::notify_remote_removed_ids(const IdList& ids) {
  remove_ids(ids_, ids);
  AbstractListEmail::notify_remote_removed_ids(ids);
}

Halcyra::Task<ReplayOperation::Status> ListEmailBySparseID::replay_local_async() {
  auto local = owner_->get_local_folder();
  ImapDB::Folder::IdList ids(ids_.begin(), ids_.end());
  if (has_flag(FolderListFlags::FORCE_UPDATE)) {
    // A forced update records every asked field for each UID found, whatever the store already
    // holds.
    auto uids = co_await local->get_uids_async(ids, ImapDB::Folder::ListFlags::NONE, cancellable_);
    if (uids)
      for (auto& uid : *uids) add_unfulfilled_fields(uid->get_value(), required_fields_);
    co_return Status::CONTINUE;
  }
  // The fields alone tell what the server must send; only the emails the store can answer are read
  // whole (a prefetch, which stores what the store lacks, reads none).
  auto present =
      co_await local->list_email_fields_by_id_async(ids, ImapDB::Folder::ListFlags::PARTIAL_OK, cancellable_);
  ImapDB::Folder::IdList answerable;
  if (present)
    for (auto& [email_id, fields] : *present) {
      auto id = std::dynamic_pointer_cast<ImapDB::EmailIdentifier>(email_id);
      if (!id) continue;
      if (fulfills(fields, required_fields_))
        answerable.push_back(id);
      else if (id->get_uid())
        add_unfulfilled_fields(id->get_uid()->get_value(), required_fields_ & ~fields);
    }
  if (!answerable.empty()) {
    auto listed = co_await local->list_email_by_sparse_id_async(
        std::move(answerable), required_fields_, ImapDB::Folder::ListFlags::PARTIAL_OK, cancellable_);
    take_local(listed);
  }
  // With LOCAL_ONLY the listing completes even if fields are lacking, and those emails are then
  // absent from the result.
  co_return has_flag(FolderListFlags::LOCAL_ONLY) || get_unfulfilled_count() == 0 ? Status::COMPLETED
                                                                                  : Status::CONTINUE;
}

std::string ListEmailBySparseID::describe_state() const {
  return Halcyra::format("ids.size=%d required_fields=%Xh flags=%Xh", int(ids_.size()),
                         unsigned(required_fields_), unsigned(flags_));
}

}  // namespace Mirel::ImapEngine
