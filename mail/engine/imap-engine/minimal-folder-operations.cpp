// The folder's email operations, and the replays of what the server announces while it is open.
#include <giomm/error.h>

#include <algorithm>
#include <unordered_map>

#include "common/log.h"
#include "common/printf.h"
#include "mail/engine/api/email.h"
#include "mail/engine/api/engine-error.h"
#include "mail/engine/api/folder-path.h"
#include "mail/engine/api/folder-support-remove.h"
#include "mail/engine/imap-db/account.h"
#include "mail/engine/imap-db/folder.h"
#include "mail/engine/imap-engine/generic-account.h"
#include "mail/engine/imap-engine/minimal-folder.h"
#include "mail/engine/imap-engine/replay-ops/copy-email.h"
#include "mail/engine/imap-engine/replay-ops/create-email.h"
#include "mail/engine/imap-engine/replay-ops/empty-folder.h"
#include "mail/engine/imap-engine/replay-ops/fetch-email.h"
#include "mail/engine/imap-engine/replay-ops/list-email-by-id.h"
#include "mail/engine/imap-engine/replay-ops/mark-email.h"
#include "mail/engine/imap-engine/replay-ops/move-email-prepare.h"
#include "mail/engine/imap-engine/replay-ops/remove-email.h"
#include "mail/engine/imap-engine/replay-ops/server-search-email.h"
#include "mail/engine/imap-engine/revokable-move.h"
#include "mail/engine/imap/api/imap-email-flags.h"
#include "mail/engine/imap/api/imap-folder-properties.h"
#include "mail/engine/imap/api/imap-folder.h"
#include "mail/engine/imap/command/search-criteria.h"
#include "mail/engine/imap/command/search-criterion.h"
#include "mail/engine/imap/message/imap-db-email-identifier.h"
#include "mail/engine/imap/message/internal-date.h"
#include "mail/engine/imap/message/message-flags.h"
#include "mail/engine/imap/message/uid-validity.h"
#include "mail/engine/imap/message/message-set.h"
#include "mail/engine/imap/message/sequence-number.h"

namespace Mirel::ImapEngine {

namespace {
// Error codes are numbered separately in each domain, so the code means "cancelled" only once the
// domain is known to be GIO's.
bool is_cancelled_error(const Glib::Error& err) {
  return err.domain() == G_IO_ERROR && err.code() == Gio::Error::CANCELLED;
}
}  // namespace

// ---- Checks

std::shared_ptr<Imap::Folder> MinimalFolder::require_remote_folder() const {
  // A folder can be open while its server side is not there, so this is a separate test from
  // check_open. Callers hold the returned pointer in a local, which keeps the remote folder alive
  // over their co_awaits even if remote_folder_ is reset meanwhile.
  if (!remote_folder_)
    raise_engine_error(EngineError::NOT_AVAILABLE,
                       Halcyra::format("Folder %s not available", to_string().c_str()));
  return remote_folder_;
}

// Looks at the open count alone and says nothing about the server being reachable. The operations
// call it before scheduling anything, so that a closed folder gets no new work.
void MinimalFolder::check_open(const char* method) const {
  if (open_count_ == 0) raise_not_open(method);
}

// Narrows a general id to the store's own kind. A null id fails the cast just like an id of
// another kind, so both raise INVALID_ARGUMENT; callers for which null is allowed test for it
// first.
std::shared_ptr<ImapDB::EmailIdentifier> MinimalFolder::check_id(const char*,
                                                                 const std::shared_ptr<EmailIdentifier>& id) {
  auto local = std::dynamic_pointer_cast<ImapDB::EmailIdentifier>(id);
  if (!local)
    raise_engine_error(
        EngineError::INVALID_ARGUMENT,
        Halcyra::format("Email ID %s is not IMAP Email ID", id ? id->to_string().c_str() : "(null)"));
  return local;
}

// All or nothing: the first unsuitable id throws, so no operation is made for a part of the list.
// The order and any duplicates are kept, and an empty list gives an empty result.
std::vector<std::shared_ptr<ImapDB::EmailIdentifier>> MinimalFolder::check_ids(const char* method,
                                                                               const IdList& ids) {
  std::vector<std::shared_ptr<ImapDB::EmailIdentifier>> local;
  local.reserve(ids.size());
  for (auto& id : ids) local.push_back(check_id(method, id));
  return local;
}

// One flag keeps the request to the local store and the other demands fresh data from the server,
// so no listing could satisfy both.
void MinimalFolder::check_flags(const char* method, FolderListFlags flags) const {
  if (is_any_set(flags, FolderListFlags::LOCAL_ONLY) && is_any_set(flags, FolderListFlags::FORCE_UPDATE))
    raise_engine_error(EngineError::INVALID_ARGUMENT,
                       Halcyra::format("%s %s failed: LOCAL_ONLY and FORCE_UPDATE are mutually exclusive",
                                       to_string().c_str(), method));
}

// ---- Listing and fetching

Halcyra::Task<std::optional<Folder::EmailList>> MinimalFolder::list_email_by_id_async(
    std::shared_ptr<EmailIdentifier> initial_id, int count, EmailField required_fields, FolderListFlags flags,
    Glib::RefPtr<Gio::Cancellable> cancellable) {
  check_open("list_email_by_id_async");
  check_flags("list_email_by_id_async", flags);
  // A null initial id is allowed and handed on as null to the operation. One that is given must be
  // of the store's kind.
  std::shared_ptr<ImapDB::EmailIdentifier> initial;
  if (initial_id) initial = check_id("list_email_by_id_async", initial_id);
  // Nothing was asked for, so no operation is queued. The arguments have been checked by then, so
  // a bad id or flag pair still throws with a count of 0.
  if (count == 0) co_return std::nullopt;
  // The operation gets an owning pointer to the folder, so the folder outlives the wait. It
  // gathers its result in its accumulator, which is read once the wait has ended without an
  // exception.
  auto op = std::make_shared<ListEmailByID>(self(), initial, count, required_fields, flags, cancellable);
  replay_queue_->schedule(op);
  co_await op->wait_for_ready_async(std::move(cancellable));
  // Having found nothing is reported as no list instead of an empty one, so callers must test the
  // optional before using it.
  if (op->accumulator.empty()) co_return std::nullopt;
  co_return op->accumulator;
}

Halcyra::Task<std::optional<Folder::EmailList>> MinimalFolder::list_email_by_sparse_id_async(
    IdList ids, EmailField required_fields, FolderListFlags flags,
    Glib::RefPtr<Gio::Cancellable> cancellable) {
  check_open("list_email_by_sparse_id_async");
  check_flags("list_email_by_sparse_id_async", flags);
  auto local_ids = check_ids("list_email_by_sparse_id_async", ids);
  // With no ids there is nothing to list, and the queue is left alone.
  if (local_ids.empty()) co_return std::nullopt;
  auto op = std::make_shared<ListEmailBySparseID>(self(), std::move(local_ids), required_fields, flags,
                                                  cancellable);
  replay_queue_->schedule(op);
  co_await op->wait_for_ready_async(std::move(cancellable));
  if (op->accumulator.empty()) co_return std::nullopt;
  co_return op->accumulator;
}

Halcyra::Task<std::optional<Folder::FieldMap>> MinimalFolder::list_local_email_fields_async(
    IdList ids, Glib::RefPtr<Gio::Cancellable> cancellable) {
  // Unlike the listings above, this one reads the store directly and does not go through the
  // replay queue, so it neither waits for queued operations nor asks the server.
  check_open("list_local_email_fields_async");
  auto local_ids = check_ids("list_local_email_fields_async", ids);
  ImapDB::Folder::IdList listed(local_ids.begin(), local_ids.end());
  auto fields = co_await local_folder_->list_email_fields_by_id_async(
      std::move(listed), ImapDB::Folder::ListFlags::NONE, std::move(cancellable));
  if (!fields) co_return std::nullopt;
  co_return FieldMap(fields->begin(), fields->end());
}

Halcyra::Task<std::shared_ptr<Email>> MinimalFolder::fetch_email_async(
    std::shared_ptr<EmailIdentifier> id, EmailField required_fields, FolderListFlags flags,
    Glib::RefPtr<Gio::Cancellable> cancellable) {
  check_open("fetch_email_async");
  check_flags("fetch_email_async", flags);
  auto local_id = check_id("fetch_email_async", id);
  auto op = std::make_shared<FetchEmail>(self(), local_id, required_fields, flags, cancellable);
  replay_queue_->schedule(op);
  co_await op->wait_for_ready_async(std::move(cancellable));
  // An operation may end without an error and still have no email, which is reported here as
  // NOT_FOUND. The caller therefore gets either an email or an exception, not null.
  if (!op->email)
    raise_engine_error(EngineError::NOT_FOUND, Halcyra::format("Email %s not found in %s",
                                                               id->to_string().c_str(), to_string().c_str()));
  // The email found may hold fewer fields than were asked for. It is refused instead of being
  // handed over incomplete, so callers can use the required fields without testing for them.
  if (!EmailFieldUtil::fulfills(op->email->get_fields(), required_fields))
    raise_engine_error(EngineError::MISSING_FIELDS,
                       Halcyra::format("Email %s in %s does not fulfill required fields %Xh (has %Xh)",
                                       id->to_string().c_str(), to_string().c_str(),
                                       unsigned(required_fields), unsigned(op->email->get_fields())));
  co_return op->email;
}

// Needs no open folder: the account's store knows which folders hold each message.
Halcyra::Task<Folder::Boundaries> MinimalFolder::find_boundaries_async(
    IdList ids, Glib::RefPtr<Gio::Cancellable> cancellable) {
  auto keep = self();
  Boundaries boundaries;
  auto containing = co_await local_->get_containing_folders_async(ids, std::move(cancellable));
  if (!containing) co_return boundaries;
  // The store's answer has an entry for each folder a message is in, so one id can come up several
  // times with different paths. An id is kept when any of its entries names this folder.
  IdList here;
  for (auto& id : ids) {
    auto [first, last] = containing->equal_range(id);
    if (std::any_of(first, last, [&](const auto& entry) { return *entry.second == *get_path(); }))
      here.push_back(id);
  }
  auto sorted = EmailIdentifier::sort(here);
  // With a single id left, it is both the lowest and the highest. With none, both bounds stay
  // unset, which is also the result when the store knows no folder for the ids.
  if (!sorted.empty()) {
    boundaries.lowest = *sorted.begin();
    boundaries.highest = *sorted.rbegin();
  }
  co_return boundaries;
}

// Has the server search by date and then picks the lowest UID from the answer, so "earliest" here
// goes by UID and not by the date itself. The result is null when nothing matched.
Halcyra::Task<std::shared_ptr<EmailIdentifier>> MinimalFolder::find_earliest_email_async(
    Glib::DateTime since, std::shared_ptr<EmailIdentifier> before_id,
    Glib::RefPtr<Gio::Cancellable> cancellable) {
  check_open("find_earliest_email_async");
  std::shared_ptr<ImapDB::EmailIdentifier> before;
  if (before_id) before = check_id("find_earliest_email_async", before_id);
  // IMAP's SINCE compares whole days and ignores the time, so messages received earlier on the
  // same day as the given time also match.
  auto internaldate = Imap::InternalDate::create_from_date_time(since);
  std::shared_ptr<Imap::UID> below;
  if (before) {
    // The id has to be turned into a UID to limit the search. If the folder has none for it, the
    // limit cannot be drawn, and the call fails instead of searching without it.
    auto uid = co_await local_folder_->get_uid_async(before, ImapDB::Folder::ListFlags::NONE, cancellable);
    if (!uid)
      raise_engine_error(
          EngineError::NOT_FOUND,
          Halcyra::format("before_id %s not found in %s", before->to_string().c_str(), to_string().c_str()));
    // One below, so that the given message itself is left out: a before_id with UID 40 limits the
    // search to 1:39.
    below = uid->previous(true);
  }
  // The operation gets a function instead of finished criteria, so each call builds a fresh
  // object; the log line below uses one of its own. The captures are shared pointers held by
  // value, so the function stays good for as long as the operation keeps it.
  auto make_criteria = [internaldate, below] {
    auto criteria = Imap::SearchCriteria::create(Imap::SearchCriterion::since_internaldate(*internaldate));
    if (below)
      criteria->and_(
          *Imap::SearchCriterion::message_set(*Imap::MessageSet::create_uid_range(Imap::UID(1), *below)));
    return criteria;
  };
  HLOG_DEBUG("%s: find_earliest_email_async: %s", to_string().c_str(), make_criteria()->to_string().c_str());
  auto op = std::make_shared<ServerSearchEmail>(self(), make_criteria, EmailField::NONE, cancellable);
  // Looking up the UID above may have suspended this coroutine, and the folder may have been
  // closed since the first check, so it is checked again right before scheduling.
  check_open("find_earliest_email_async.schedule operation");
  replay_queue_->schedule(op);
  co_await op->wait_for_ready_async(std::move(cancellable));
  std::shared_ptr<ImapDB::EmailIdentifier> earliest;
  // Goes through the whole result instead of relying on its order: UIDs 12, 7 and 9 give 7. An
  // email without a UID cannot be compared and is passed over.
  for (auto& email : op->accumulator) {
    auto id = std::dynamic_pointer_cast<ImapDB::EmailIdentifier>(email->get_id());
    if (!id || !id->get_uid()) continue;
    if (!earliest || id->get_uid()->get_value() < earliest->get_uid()->get_value()) earliest = id;
  }
  HLOG_DEBUG("%s: find_earliest_email_async: found %s", to_string().c_str(),
             earliest ? earliest->to_string().c_str() : "(null)");
  co_return earliest;
}

// ---- Mark and remove

Halcyra::Task<void> MinimalFolder::mark_email_async(IdList ids, std::shared_ptr<EmailFlags> flags_to_add,
                                                    std::shared_ptr<EmailFlags> flags_to_remove,
                                                    Glib::RefPtr<Gio::Cancellable> cancellable) {
  check_open("mark_email_async");
  auto op = std::make_shared<MarkEmail>(self(), std::move(ids), std::move(flags_to_add),
                                        std::move(flags_to_remove), cancellable);
  // The change goes through the queue, not straight to the store. While it waits there,
  // store_server_flags_async lays it over flags coming from the server, so that older server flags
  // do not undo it.
  replay_queue_->schedule(op);
  co_await op->wait_for_ready_async(std::move(cancellable));
}

Halcyra::Task<void> MinimalFolder::expunge_email_async(IdList ids,
                                                       Glib::RefPtr<Gio::Cancellable> cancellable) {
  check_open("expunge_email_async");
  // The ids are checked while the operation is being built, so one of the wrong kind throws before
  // anything is queued.
  auto op = std::make_shared<RemoveEmail>(self(), check_ids("expunge_email_async", ids), cancellable);
  replay_queue_->schedule(op);
  co_await op->wait_for_ready_async(std::move(cancellable));
}

Halcyra::Task<void> MinimalFolder::expunge_all_async(Glib::RefPtr<Gio::Cancellable> cancellable) {
  check_open("expunge_all_async");
  // Takes no ids, as the operation is for the folder as a whole.
  auto op = std::make_shared<EmptyFolder>(self(), cancellable);
  replay_queue_->schedule(op);
  co_await op->wait_for_ready_async(std::move(cancellable));
}

// ---- Moves

Halcyra::Task<std::shared_ptr<Revokable>> MinimalFolder::move_email_async(
    IdList ids, std::shared_ptr<FolderPath> destination, Glib::RefPtr<Gio::Cancellable> cancellable) {
  check_open("move_email_async");
  auto local_ids = check_ids("move_email_async", ids);
  // Moving a folder's messages onto itself changes nothing, so there is nothing to undo and the
  // result is null. The ids were checked before this, so a bad one throws here too.
  if (*destination == *get_path()) co_return nullptr;
  // This is the first half of a move: the operation marks the messages and records what it marked.
  // The destination is copied into it, as it is needed again for the revokable below.
  auto op = std::make_shared<MoveEmailPrepare>(self(), std::move(local_ids), cancellable, destination);
  replay_queue_->schedule(op);
  co_await op->wait_for_ready_async(std::move(cancellable));
  // Null again means that there is nothing to commit or undo, for instance when none of the
  // messages could be marked.
  if (!op->marked_for_move || op->marked_for_move->empty()) co_return nullptr;
  // The second half belongs to the returned object, which gets the ids that were really marked and
  // not the ones the caller asked for.
  auto move =
      Revokable::create<RevokableMove>(account_.lock(), self(), std::move(destination), *op->marked_for_move);
  // Ties the object to the journal entry made while preparing. Until the move is committed, that
  // entry is what lets normalize_folders see that the markers on these messages are still wanted.
  // The cast is sound because the object was created as a RevokableMove just above.
  std::static_pointer_cast<RevokableMove>(move)->set_journal_id(op->move_journal_id);
  co_return move;
}

// ---- Copy and create

Halcyra::Task<void> MinimalFolder::copy_email_async(IdList ids, std::shared_ptr<FolderPath> destination,
                                                    Glib::RefPtr<Gio::Cancellable> cancellable) {
  // The same copy for callers with no use for the new UIDs, so its checks and exceptions are those
  // of copy_email_uids_async.
  co_await copy_email_uids_async(std::move(ids), std::move(destination), std::move(cancellable));
}

Halcyra::Task<std::optional<std::vector<std::shared_ptr<Imap::UID>>>> MinimalFolder::copy_email_uids_async(
    IdList ids, std::shared_ptr<FolderPath> destination, Glib::RefPtr<Gio::Cancellable> cancellable) {
  check_open("copy_email_uids_async");
  auto local_ids = check_ids("copy_email_uids_async", ids);
  // A copy onto the same folder is not carried out and no duplicates are made; the result is the
  // same as for a copy without known UIDs.
  if (*destination == *get_path()) co_return std::nullopt;
  // Once sent, a copy is not undone, so the caller's cancellable only stops the wait.
  auto op = std::make_shared<CopyEmail>(self(), std::move(local_ids), std::move(destination));
  replay_queue_->schedule(op);
  co_await op->wait_for_ready_async(std::move(cancellable));
  // No UIDs does not mean that the copy failed, since a failure throws. A server without UIDPLUS
  // does not tell which UIDs the copies got.
  if (op->destination_uids.empty()) co_return std::nullopt;
  co_return op->destination_uids;
}

Halcyra::Task<std::shared_ptr<EmailIdentifier>> MinimalFolder::create_email_async(
    std::shared_ptr<RFC822::Message> message, std::shared_ptr<EmailFlags> flags,
    std::optional<Glib::DateTime> date_received, std::shared_ptr<EmailIdentifier> id_to_replace,
    Glib::RefPtr<Gio::Cancellable> cancellable) {
  check_open("create_email_async");
  // The result is not needed, only the exception: an id of the wrong kind must stop the call
  // before a message is created, not after it, when the old one is about to be removed.
  if (id_to_replace) check_id("create_email_async", id_to_replace);
  auto op = std::make_shared<CreateEmail>(self(), std::move(message), std::move(flags),
                                          std::move(date_received), cancellable);
  replay_queue_->schedule(op);
  // A cancellation is kept here and thrown again further down, because C++ allows no co_await
  // inside a catch handler and the steps after it have to wait for other work.
  std::optional<Glib::Error> cancelled;
  try {
    co_await op->wait_for_ready_async(cancellable);
  } catch (const Glib::Error& err) {
    // Any other failure leaves at once, so the message to be replaced stays where it is when the
    // new one could not be made.
    if (!is_cancelled_error(err)) throw;
    cancelled = err;
    // Not sent yet (the server away): nothing of it may reach the server after a restart either.
    op->forget_unsent();
  }
  std::shared_ptr<EmailIdentifier> created = cancelled ? nullptr : op->get_created_id();
  // Not every folder can remove messages. This casts across to the interface a derived class may
  // implement; where it is null, the removals below are skipped.
  auto* remover = dynamic_cast<FolderSupportRemove*>(this);
  if (id_to_replace && remover) {
    IdList replaced(1, id_to_replace);
    co_await remover->remove_email_async(std::move(replaced));
  }
  if (cancelled) throw *cancelled;
  // A create cancelled after it was made leaves no new message behind.
  if (cancellable && cancellable->is_cancelled() && created && remover) {
    // The removal is started without the caller's cancellable. That one is already cancelled at
    // this point, and passing it on could stop the very removal meant to clean up.
    IdList made(1, created);
    co_await remover->remove_email_async(std::move(made));
  }
  co_return created;
}

// ---- Server notifications

Halcyra::Task<void> MinimalFolder::do_replay_remote_flags(std::shared_ptr<Imap::SequenceNumber> position,
                                                          std::shared_ptr<Imap::UID> uid,
                                                          std::shared_ptr<Imap::MessageFlags> flags) {
  auto keep = self();
  try {
    // The server may announce flags by position alone. Positions shift whenever an earlier message
    // is expunged, while a UID stays with its message, so the position is turned into a UID before
    // anything is stored.
    if (!uid) {
      auto remote = require_remote_folder();
      auto at = Imap::MessageSet::create(*position);
      auto uids = co_await remote->list_uids_async(at);
      // The message may be gone by the time the server is asked. Then there is nothing to update,
      // and this is not an error.
      if (!uids || uids->empty()) co_return;
      uid = *uids->begin();
    }
    // One announced message goes the same way as a whole listing, so changes still pending here
    // are respected in both cases.
    std::vector<std::pair<std::shared_ptr<Imap::UID>, std::shared_ptr<Imap::MessageFlags>>> pushed;
    pushed.emplace_back(uid, flags);
    co_await store_server_flags_async(std::move(pushed));
  } catch (const Glib::Error& err) {
    // An announcement has no caller waiting for an answer, so a failure, including a server side
    // that has gone away, is logged and goes no further.
    HLOG_DEBUG("%s: Unable to store pushed flags of %s: %s", to_string().c_str(),
               position->to_string().c_str(), err.what().c_str());
  }
}

// Brings stored flags in line with what the server listed: UIDs are matched to stored messages,
// our own pending changes are laid on top, and what then still differs from the store is written
// and announced. move_count is handed to the store with the new flags and also sets how the change
// is announced.
Halcyra::Task<void> MinimalFolder::store_server_flags_async(
    std::vector<std::pair<std::shared_ptr<Imap::UID>, std::shared_ptr<Imap::MessageFlags>>> listed,
    Glib::RefPtr<Gio::Cancellable> cancellable, bool move_count) {
  auto keep = self();
  if (listed.empty()) co_return;
  std::vector<std::shared_ptr<Imap::UID>> uids;
  for (auto& [uid, flags] : listed) uids.push_back(uid);
  // Messages not stored here (yet) get their flags when they come.
  auto found = co_await local_folder_->get_ids_async(std::move(uids), ImapDB::Folder::ListFlags::NONE,
                                                     cancellable);
  if (!found || found->empty()) co_return;
  // Keyed by the number, because the UID objects in the list and those in the stored ids are
  // different ones, and their pointers would not compare equal.
  std::unordered_map<int64_t, std::shared_ptr<ImapDB::EmailIdentifier>> by_uid;
  for (auto& id : *found)
    if (id->get_uid()) by_uid.emplace(id->get_uid()->get_value(), id);
  ImapDB::Folder::IdList ids(found->begin(), found->end());
  // The flags as they were before this update. They are compared below, so that a listing of the
  // whole folder does not rewrite and announce messages whose flags are the same.
  auto before = co_await local_folder_->get_email_flags_async(ids, cancellable);
  ImapDB::Folder::ImapFlagsMap map;
  FlagMap changed;
  for (auto& [uid, flags] : listed) {
    auto it = by_uid.find(uid->get_value());
    // Passes over messages the store does not hold and entries that came without flags; the rest
    // of the list is still worked through.
    if (it == by_uid.end() || !flags) continue;
    auto& id = it->second;
    // A change of ours still on its way to the server (journalled by an earlier run, or queued) is
    // newer than what the server has: it goes on top, in order, as the server will have it.
    auto server = Imap::EmailFlags::create(Imap::MessageFlags::deserialize(flags->serialize()));
    // The journal comes before the queue because its changes are older. If an earlier run marked a
    // message read and this run marked it unread again, the queue must have the last word. The
    // flags changed here are a fresh copy, so the caller's listing stays as it was.
    apply_journalled_marks(uid->get_value(), *server);
    if (replay_queue_) replay_queue_->apply_pending_flags(*id, *server);
    // Without stored flags to compare with, the message counts as changed and is written.
    if (before) {
      auto stored_it = before->find(id);
      auto stored =
          stored_it == before->end() ? nullptr : std::dynamic_pointer_cast<Imap::EmailFlags>(stored_it->second);
      if (stored && stored->get_message_flags()->equal_to(*server->get_message_flags())) continue;
    }
    HLOG_DEBUG("%s: server flags of %s now %s", to_string().c_str(), id->to_string().c_str(),
               server->get_message_flags()->to_string().c_str());
    map.emplace_back(id, server);
    changed.emplace(id, server);
  }
  // Nothing differed, so there is neither a write nor a notification.
  if (map.empty()) co_return;
  co_await local_folder_->set_email_flags_async(std::move(map), cancellable, move_count);
  // Those left to the server's count do not make a count it gave meanwhile stale: the folder refresh
  // at the start would drop the count of the night for the store's, until the next count a second on.
  announcing_counted_flags_ = !move_count;
  notify_email_flags_changed(changed);
  // The flag stands just while the notification runs, with no co_await in between, so that no
  // other work on this folder can see it set by chance.
  announcing_counted_flags_ = false;
}

// Catches up on flags changed while the folder was not selected. Messages that came or went are
// not its concern, as normalize_folders deals with those. How much is asked for depends on the
// mod-sequences: all stored messages, those changed since a known point, or none.
Halcyra::Task<void> MinimalFolder::resync_flags_async(std::shared_ptr<Imap::Folder> remote,
                                                      Glib::RefPtr<Gio::Cancellable> cancellable,
                                                      bool move_count) {
  auto keep = self();
  auto earliest = co_await local_folder_->get_earliest_id_async(cancellable);
  auto latest = co_await local_folder_->get_latest_id_async(cancellable);
  // Here 0 stands for "no mod-sequences to work with". The tests on highest below rely on it and
  // then read every flag and keep no mod-sequence.
  const uint64_t highest = remote->supports_condstore() ? remote->get_highest_modseq() : 0;
  if (!earliest) {
    // Nothing stored: what comes later comes with the flags of its moment.
    if (highest > 0) co_await local_folder_->set_flags_modseq_async(highest, cancellable);
    co_return;
  }
  // Without a UID at both ends, no range can be formed to ask the server for.
  if (!latest || !earliest->get_uid() || !latest->get_uid()) co_return;
  // Without mod-sequences every stored message's flags are asked for: UID FETCH of FLAGS. With them,
  // only those changed since the flags were last in step: at a reconnect, the selection before; at
  // the first open of a run, the mod-sequence the store kept from the last, unless the mailbox is
  // another (a new UIDVALIDITY).
  uint64_t since = 0;
  if (highest > 0) {
    // The selection before this one is the nearer point, so it is preferred to the stored value,
    // which is read when this is 0. With 700 kept and the server now at 720, changes since 700 are
    // asked for. With the server still at 700, nothing is asked or written. With the server at
    // 690, since falls back to 0, everything is read, and 690 is kept.
    since = last_modseq_;
    if (since == 0) {
      auto stored = co_await local_folder_->get_flags_modseq_async(cancellable);
      auto validity = remote->get_properties()->get_uid_validity();
      // A mod-sequence kept under another UIDVALIDITY belongs to a different mailbox state. since
      // then stays 0, which leads to a full reading.
      if (stored && validity && stored->uid_validity == validity->get_value()) since = stored->modseq;
    }
    // A server whose mod-sequence went back has lost its state (RFC 7162 3.1.2.1): all are read.
    if (since > highest) since = 0;
  }
  HLOG_DEBUG("%s: Reading flags at the open (%s)", to_string().c_str(),
             since ? Halcyra::format("changed since %llu", static_cast<unsigned long long>(since)).c_str()
                   : "all stored");
  // None changed since: the server would answer nothing.
  if (since == 0 || since < highest) {
    // The range covers the span of the store. UIDs inside it that the store lacks may be listed
    // too; store_server_flags_async drops them.
    auto stored = Imap::MessageSet::create_uid_range(*earliest->get_uid(), *latest->get_uid());
    auto listed = co_await remote->list_flags_async(stored, since, cancellable);
    co_await store_server_flags_async(std::move(listed), cancellable, move_count);
  }
  // The stored flags are in step with the selection's now; the next run asks from here.
  if (highest > 0 && highest != since) co_await local_folder_->set_flags_modseq_async(highest, cancellable);
}

namespace {
// For the log only: positions 4 and 5 give "( 4 5 )", and an empty list gives "( )".
std::string positions_text(const std::vector<std::shared_ptr<Imap::SequenceNumber>>& positions) {
  std::string text = "( ";
  for (auto& position : positions) text += position->to_string() + " ";
  return text + ")";
}
}  // namespace

// Handles messages the server announced by position while the folder is open: fetches them, stores
// them, saves the server's new count, then notifies. Errors are logged at each stage and do not
// come out of the method, so a failed fetch does not keep the count from being saved and
// announced.
Halcyra::Task<void> MinimalFolder::do_replay_appended_messages(
    int reported_remote_count, std::vector<std::shared_ptr<Imap::SequenceNumber>> positions) {
  auto keep = self();
  HLOG_DEBUG(
      "%s do_replay_appended_message: current remote_count=%d reported_remote_count=%d "
      "remote_positions=%s",
      to_string().c_str(), remote_count_, reported_remote_count, positions_text(positions).c_str());
  // Without positions nothing at all happens, and the reported count is not saved either.
  if (positions.empty()) co_return;
  // appended takes each message that was stored; created takes those among them for which the
  // store made a new email. Such a message is in both lists and is announced twice.
  IdList appended, created;
  try {
    for (auto& msg_set : Imap::MessageSet::sparse(positions)) {
      // Asked for anew in each round, as the server side may go away during a co_await. That
      // throws and ends the loop, but the messages stored in earlier rounds stay in the lists and
      // are still announced below.
      auto remote = require_remote_folder();
      auto emails = co_await remote->list_email_async(msg_set, EmailField::PROPERTIES);
      if (emails.empty()) {
        HLOG_DEBUG("%s do_replay_appended_message: no new messages in %s", to_string().c_str(),
                   msg_set->to_string().c_str());
        continue;
      }
      HLOG_DEBUG("%s do_replay_appended_message: %d new messages in %s", to_string().c_str(),
                 int(emails.size()), msg_set->to_string().c_str());
      auto stored = co_await local_folder_->create_or_merge_email_async(emails);
      for (auto& email : emails) {
        // The store's answer maps each email to whether it was newly added. An email missing from
        // it was not stored and must not be announced.
        auto it = stored.find(email);
        if (it == stored.end()) continue;  // could not be stored: logged by the store
        HLOG_DEBUG("%s do_replay_appended_message: appended email ID %s %s", to_string().c_str(),
                   email->get_id()->to_string().c_str(), it->second ? "added" : "associated");
        if (it->second) created.push_back(email->get_id());
        appended.push_back(email->get_id());
      }
    }
  } catch (const Glib::Error& err) {
    HLOG_DEBUG("%s do_replay_appended_message: Unable to process: %s", to_string().c_str(),
               err.what().c_str());
  }
  try {
    // Has its own try block, so that a failure to save the count does not hold back the
    // notifications for messages already stored.
    co_await local_folder_->update_remote_selected_message_count(reported_remote_count);
  } catch (const Glib::Error& err) {
    HLOG_DEBUG("%s do_replay_appended_message: Unable to save appended remote count %d: %s",
               to_string().c_str(), reported_remote_count, err.what().c_str());
  }
  if (!appended.empty()) notify_email_appended(appended);
  if (!created.empty()) notify_email_locally_appended(created);
  // Sent even when no message could be stored, because the server's count has changed all the
  // same.
  notify_email_count_changed(reported_remote_count, FolderCountChangeReason::APPENDED);
  HLOG_DEBUG("%s do_replay_appended_message: completed, current remote_count=%d reported_remote_count=%d",
             to_string().c_str(), remote_count_, reported_remote_count);
}

// The position of an expunge is not mapped onto the local store by arithmetic: the store may hold a
// gap (a message that failed to store) and the count-based guess would detach a neighbour. Instead the
// UIDs the store holds are compared with those the server still has over the same span, and what the
// server no longer has is detached.
Halcyra::Task<void> MinimalFolder::do_replay_removed_message(int reported_remote_count,
                                                             std::shared_ptr<Imap::SequenceNumber> position) {
  auto keep = self();
  HLOG_DEBUG(
      "%s do_replay_removed_message: current remote_count=%d remote_position=%s reported_remote_count=%d",
      to_string().c_str(), remote_count_, position ? position->to_string().c_str() : "(null)",
      reported_remote_count);
  // The position serves as a check and for the log, and does not choose the message to detach. A
  // missing or invalid position or a negative count makes the announcement unusable, and neither
  // store nor count is touched.
  if (!position || !position->is_valid() || reported_remote_count < 0) {
    HLOG_DEBUG("%s do_replay_removed_message: ignoring, invalid remote position or count",
               to_string().c_str());
    co_return;
  }
  // The server's announcement often confirms a removal made here, and such messages still sit in
  // the store with a marker. They have to be found and counted as well.
  const auto include_marked = ImapDB::Folder::ListFlags::INCLUDE_MARKED_FOR_REMOVE;
  // Stays -1 in the log if the count could not be read; nothing else depends on it.
  int local_count = -1;
  IdList removed, marked;
  try {
    local_count = co_await local_folder_->get_email_count_async(include_marked);
    auto earliest = co_await local_folder_->get_earliest_id_async();
    auto latest = co_await local_folder_->get_latest_id_async();
    if (earliest && latest && earliest->get_uid() && latest->get_uid()) {
      // The comparison keeps to the span the store covers. With UIDs 10, 11 and 14 stored and 10,
      // 14 and 15 on the server, 10:14 is asked for, 15 does not come into it, and 11 is found to
      // be gone.
      auto first = earliest->get_uid(), last = latest->get_uid();
      // The store is listed before the server is asked, so a message stored between the two steps
      // is not in this list and cannot be mistaken for one that is gone.
      auto local_uids = co_await local_folder_->list_uids_by_range_async(first, last, true);
      auto remote = require_remote_folder();
      auto range = Imap::MessageSet::create_uid_range(*first, *last);
      auto remote_uids = co_await remote->list_uids_async(range);
      // Several messages may turn up here for one announcement, when more than one has vanished by
      // the time the server answers. They are all detached now, and the announcements that follow
      // may then find nothing left to do. No list from the server counts as no messages in the
      // span.
      std::vector<std::shared_ptr<Imap::UID>> gone;
      if (local_uids)
        for (auto& uid : *local_uids)
          if (!remote_uids || !remote_uids->count(uid)) gone.push_back(uid);
      if (!gone.empty()) {
        auto ids = co_await local_folder_->get_ids_async(gone, include_marked);
        if (ids)
          for (auto& id : *ids) {
            HLOG_DEBUG("%s do_replay_removed_message: detaching from local store Email ID %s",
                       to_string().c_str(), id->to_string().c_str());
            bool was_marked = false;
            // Each message has its own try block, so that trouble with one does not keep the
            // others from being dealt with.
            try {
              // The store tells whether the message carried a removal marker. That decides which
              // of the two lists it joins and so how it is announced.
              was_marked = co_await local_folder_->detach_single_email_async(id);
            } catch (const Glib::Error& err) {
              HLOG_DEBUG("%s do_replay_removed_message: unable to remove message #%s: %s",
                         to_string().c_str(), position->to_string().c_str(), err.what().c_str());
            }
            // Operations still queued may name this message, so the queue is told at once, before
            // listeners are.
            replay_queue_->notify_remote_removed_ids({id});
            (was_marked ? marked : removed).push_back(id);
          }
      }
    }
  } catch (const Glib::Error& err) {
    HLOG_DEBUG("%s do_replay_removed_message: unable to determine ID of removed message %s: %s",
               to_string().c_str(), position->to_string().c_str(), err.what().c_str());
  }
  // This is no error: the message may lie outside the stored span, or an earlier announcement may
  // already have detached it.
  if (removed.empty() && marked.empty())
    HLOG_DEBUG(
        "%s do_replay_removed_message: remote_position=%s unknown in local store "
        "(reported_remote_count=%d local_count=%d)",
        to_string().c_str(), position->to_string().c_str(), reported_remote_count, local_count);
  int new_local_count = -1;
  try {
    new_local_count = co_await local_folder_->get_email_count_async(include_marked);
  } catch (const Glib::Error& err) {
    HLOG_DEBUG("%s do_replay_removed_message: error fetching new local count: %s", to_string().c_str(),
               err.what().c_str());
  }
  try {
    // The server's count is saved whatever became of the comparison above, as it holds without
    // knowing which message went.
    co_await local_folder_->update_remote_selected_message_count(reported_remote_count);
  } catch (const Glib::Error& err) {
    HLOG_DEBUG("%s do_replay_removed_message: unable to save removed remote count: %s", to_string().c_str(),
               err.what().c_str());
  }
  if (!removed.empty()) notify_email_removed(removed);
  // Marked messages have a notification of their own, since listeners heard of their removal when
  // the user made it. One marked message and no other sends no count change; one unmarked message,
  // or none found at all, does.
  if (!marked.empty()) notify_marked_email_removed(marked);
  // The user's own removals were counted when they were announced.
  if (!removed.empty() || marked.empty())
    notify_email_count_changed(reported_remote_count, FolderCountChangeReason::REMOVED);
  HLOG_DEBUG(
      "%s do_replay_remove_message: completed, current remote_count=%d (reported_remote_count=%d "
      "local_count=%d starting local_count=%d remote_position=%s marked=%s)",
      to_string().c_str(), remote_count_, reported_remote_count, new_local_count, local_count,
      position->to_string().c_str(), marked.empty() ? "false" : "true");
}

}  // namespace Mirel::ImapEngine
