/*
 * Answers a request for one email from the local store if it can, and otherwise asks the server
 * for what is lacking. The local half either completes with `email` set or leaves uid_ and
 * remaining_fields_ ready for the remote half, which uses uid_ without a check. What the server
 * sends is merged into the store before the caller gets its result.
 */
#include "mail/engine/imap-engine/replay-ops/fetch-email.h"

#include "common/printf.h"
#include "mail/engine/api/email.h"
#include "mail/engine/api/engine-error.h"
#include "mail/engine/imap-db/folder.h"
#include "mail/engine/imap-engine/minimal-folder.h"
#include "mail/engine/imap-engine/replay-ops/email-ids.h"
#include "mail/engine/imap/api/imap-folder.h"
#include "mail/engine/imap/message/imap-db-email-identifier.h"
#include "mail/engine/imap/message/message-set.h"

namespace Mirel::ImapEngine {

using EmailFieldUtil::fulfills;

FetchEmail::FetchEmail(std::shared_ptr<MinimalFolder> engine, std::shared_ptr<ImapDB::EmailIdentifier> id,
                       EmailField required_fields, FolderListFlags flags,
                       Glib::RefPtr<Gio::Cancellable> cancellable)
    : SendReplayOperation("FetchEmail", OnError::RETRY),
      engine_(std::move(engine)),
      id_(std::move(id)),
      required_fields_(required_fields),
      remaining_fields_(required_fields),
      flags_(flags),
      cancellable_(std::move(cancellable)) {
  // Widens only required_fields_: remaining_fields_ was already set from the caller's own request.
  // The local half recomputes it against the wider set, so an email stored with everything but
  // PROPERTIES still goes to the server for those. A forced update skips that step and asks for
  // just what the caller named.
  if (!is_any_set(flags, FolderListFlags::LOCAL_ONLY) && !is_any_set(flags, FolderListFlags::FORCE_UPDATE))
    required_fields_ = required_fields_ | EmailField::PROPERTIES;
}

void FetchEmail::notify_remote_removed_ids(const IdList& ids) { remote_removed_ = contains_id(ids, *id_); }

Halcyra::Task<void> FetchEmail::find_uid_async() {
  // The email from the local read may carry its UID already; after a forced update there is none,
  // so the store is asked. Throwing when both fail ends the local half, which keeps a null uid_
  // from reaching the remote half.
  uid_ = email ? std::dynamic_pointer_cast<ImapDB::EmailIdentifier>(email->get_id())->get_uid() : nullptr;
  if (!uid_)
    uid_ = co_await engine_->get_local_folder()->get_uid_async(id_, ImapDB::Folder::ListFlags::NONE,
                                                               cancellable_);
  if (!uid_)
    raise_engine_error(
        EngineError::NOT_FOUND,
        Halcyra::format("Unable to find %s in %s", id_->to_string().c_str(), engine_->to_string().c_str()));
}

Halcyra::Task<ReplayOperation::Status> FetchEmail::replay_local_async() {
  // Without a local read the UID is still needed: no server request goes out without one.
  if (is_any_set(flags_, FolderListFlags::FORCE_UPDATE)) {
    co_await find_uid_async();
    co_return Status::CONTINUE;
  }
  try {
    email = co_await engine_->get_local_folder()->fetch_email_async(
        id_, required_fields_, ImapDB::Folder::ListFlags::PARTIAL_OK, cancellable_);
  } catch (const Glib::Error& err) {
    // A missing email or missing fields is a miss the server may fill, so these two errors are
    // swallowed and `email` stays unset.
    if (!is_engine_error(err, EngineError::NOT_FOUND) && !is_engine_error(err, EngineError::MISSING_FIELDS))
      throw;
  }
  if (email && fulfills(email->get_fields(), required_fields_)) co_return Status::COMPLETED;
  if (is_any_set(flags_, FolderListFlags::LOCAL_ONLY))
    raise_engine_error(EngineError::NOT_FOUND,
                       Halcyra::format("Email %s with fields %Xh not found in %s", id_->to_string().c_str(),
                                       unsigned(required_fields_), to_string().c_str()));
  // Asked for 7h with 5h stored, only 2h is left to fetch.
  remaining_fields_ = email ? required_fields_ & ~email->get_fields() : required_fields_;
  co_await find_uid_async();
  co_return Status::CONTINUE;
}

Halcyra::Task<ReplayOperation::Status> FetchEmail::replay_remote_async() {
  if (remote_removed_)
    raise_engine_error(EngineError::NOT_FOUND,
                       Halcyra::format("Unable to fetch %s in %s (removed from remote)",
                                       id_->to_string().c_str(), engine_->to_string().c_str()));
  auto remote = engine_->require_remote_folder();
  auto at = Imap::MessageSet::create_uid(*uid_);
  std::vector<std::shared_ptr<Imap::UID>> asked{uid_};
  auto bound = co_await answer_bound_of(engine_->get_local_folder(), std::move(asked), remaining_fields_, cancellable_);
  auto list = co_await remote->list_email_async(at, remaining_fields_, cancellable_, bound);
  // One UID was asked for, so any other number of emails counts as not found; front() below relies
  // on this.
  if (list.size() != 1)
    raise_engine_error(
        EngineError::NOT_FOUND,
        Halcyra::format("Unable to fetch %s in %s", id_->to_string().c_str(), engine_->to_string().c_str()));
  list = without_pending_flags(*engine_, std::move(list));
  // Taken after the flags were filtered, so it is the same object the store is given and can be
  // looked up in its result.
  email = list.front();
  auto local = engine_->get_local_folder();
  auto stored = co_await local->create_or_merge_email_async(list, cancellable_);
  auto it = stored.find(email);
  if (it != stored.end() && it->second) {
    Folder::IdList ids{email->get_id()};
    engine_->replay_notify_email_inserted(ids);
    engine_->replay_notify_email_locally_inserted(ids);
  }
  // The fetched email may carry only the groups that were missing, so the merged row is read back
  // when it falls short of the full request.
  if (!fulfills(email->get_fields(), required_fields_))
    email = co_await local->fetch_email_async(id_, required_fields_, ImapDB::Folder::ListFlags::NONE,
                                              cancellable_);
  co_return Status::COMPLETED;
}

std::string FetchEmail::describe_state() const {
  return Halcyra::format("id=%s required_fields=%Xh remaining_fields=%Xh flags=%Xh", id_->to_string().c_str(),
                         unsigned(required_fields_), unsigned(remaining_fields_), unsigned(flags_));
}

}  // namespace Mirel::ImapEngine
