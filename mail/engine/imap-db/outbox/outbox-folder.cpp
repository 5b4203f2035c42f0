/*
 * Stores outgoing messages as rows of SmtpOutboxTable and runs a coroutine that takes them from an
 * in-memory mailbox and delivers them over SMTP. Queuing commits a row first and then posts it to
 * the mailbox; at startup the loop posts the rows still unsent from earlier runs. The table
 * decides what is still to be sent, so the loop asks it again about a row just before sending, and
 * the mailbox may hold stale or repeated entries. Rows are found by their ordering, which also
 * keys the in-memory sets of delivered and refused messages. One cancellable, stop_, is shared by
 * the loop's waits and ends them together.
 */
#include "mail/engine/imap-db/outbox/outbox-folder.h"

#include <gio/gio.h>

#include <algorithm>
#include <cinttypes>

#include "common/awaiters.h"
#include "common/printf.h"
#include "mail/engine/api/email.h"
#include "mail/engine/api/engine-error.h"
#include "mail/engine/common/logging.h"
#include "mail/engine/db/result.h"
#include "mail/engine/db/statement.h"
#include "mail/engine/rfc822/rfc822.h"
#include "mail/engine/smtp/smtp-error.h"

namespace Mirel::Smtp {

namespace {

constexpr auto LOG = LoggingFlag::NONE;
using CancellableRef = Glib::RefPtr<Gio::Cancellable>;

std::string id_string(const std::shared_ptr<OutboxEmailIdentifier>& id) { return id->to_string(); }

// Gives a printable subject for the log: a missing header and an empty one both end up as "(no
// subject)".
std::string message_subject(const RFC822::Message& message) {
  auto subject = message.get_subject();
  std::string text = subject ? subject->to_string() : std::string();
  return text.empty() ? "(no subject)" : text;
}

}  // namespace

// The identifier is built from both numbers, but lookups, removals and updates by identifier in
// this folder use only its ordering. The row id serves to read a row back right after its insert.
OutboxFolder::OutboxRow::OutboxRow(int64_t id_, int64_t ordering_, bool sent_,
                                   std::shared_ptr<const Memory::Buffer> message_)
    : id(id_),
      ordering(ordering_),
      sent(sent_),
      message(std::move(message_)),
      outbox_id(OutboxEmailIdentifier::create(id_, ordering_)) {}

std::shared_ptr<OutboxFolder> OutboxFolder::create(std::shared_ptr<ImapDB::Database> db,
                                                   const std::shared_ptr<Account>& account,
                                                   std::shared_ptr<ProgressMonitor> sending_monitor) {
  // Plain new, because std::make_shared cannot reach the protected constructor.
  std::shared_ptr<OutboxFolder> folder(new OutboxFolder(std::move(db), account, std::move(sending_monitor)));
  // Set before the spawn so that the loop's own clearing of the flag comes after it, whenever the
  // loop first runs. It also makes a stop_postman_async() called straight after create() wait for
  // the loop.
  folder->postman_running_ = true;
  // The coroutine takes its own shared reference to the folder, so dropping every outside
  // reference does not end the sending; stop_postman() does.
  Halcyra::spawn(do_postman_async(folder), "outbox postman");
  return folder;
}

// The account is kept only as a weak reference, so the folder does not keep it alive and users of
// account_ must cope with a failed lock. The SMTP endpoint is read once here, and the session is
// made for that endpoint.
OutboxFolder::OutboxFolder(std::shared_ptr<ImapDB::Database> db, const std::shared_ptr<Account>& account,
                           std::shared_ptr<ProgressMonitor> sending_monitor)
    : db_(std::move(db)),
      account_(account),
      sending_monitor_(std::move(sending_monitor)),
      smtp_(ClientSession::create(account->get_information()->get_smtp_endpoint())) {}

// A running loop owns a reference to the folder, so this cannot run while the loop is still
// active. The cancel reaches whatever else still holds stop_.
OutboxFolder::~OutboxFolder() { stop_->cancel(); }

// Nothing here resets stop_, so the stop is final for this folder: later waits on the same
// cancellable fail at once and the loop is not started again.
void OutboxFolder::stop_postman() { stop_->cancel(); }

Halcyra::Task<void> OutboxFolder::stop_postman_async() {
  // Keeps the folder alive across the wait, since the loop may drop the last other reference as it
  // ends.
  auto hold = shared_from_this();
  stop_postman();
  // The loop clears this flag before it notifies the semaphore, so a caller arriving after the end
  // returns here without waiting.
  if (!postman_running_) co_return;
  auto ended = postman_ended_;
  try {
    co_await ended->wait_async();
  } catch (const Glib::Error& e) {
    MIREL_LOG_DEBUG(LOG, "Error waiting for the outbox postman to end: %s", e.what().c_str());
  }
}

// ---- Rows and counts, inside transactions

int64_t OutboxFolder::do_get_next_ordering(Db::Connection& cx, const CancellableRef& cancellable) {
  // Guards next_ordering_ for both the first load and the increment, so two callers cannot get the
  // same number.
  std::lock_guard<std::recursive_mutex> hold(ordering_lock_);
  // Zero means not loaded yet. The first call reads the highest stored ordering plus one and later
  // calls only count up in memory: with rows 3 and 7 the calls return 8, 9, 10, and with an empty
  // table 1, 2, 3. A number taken by a transaction that then fails is not given back, so gaps are
  // normal.
  if (next_ordering_ <= 0) {
    auto result = cx.prepare("SELECT COALESCE(MAX(ordering), 0) + 1 FROM SmtpOutboxTable")->exec(cancellable);
    next_ordering_ = result->get_finished() ? 1 : result->int64_at(0);
  }
  return next_ordering_++;
}

int OutboxFolder::do_get_email_count(Db::Connection& cx, const CancellableRef& cancellable) {
  auto result = cx.prepare("SELECT COUNT(*) FROM SmtpOutboxTable")->exec(cancellable);
  return result->get_finished() ? 0 : result->int_at(0);
}

// True only when a row was really deleted, which lets the caller announce just those removals.
bool OutboxFolder::do_remove_email(Db::Connection& cx, int64_t ordering, const CancellableRef& cancellable) {
  auto stmt = cx.prepare("DELETE FROM SmtpOutboxTable WHERE ordering=?");
  stmt->bind_int64(0, ordering);
  return stmt->exec_get_modified(cancellable) > 0;
}

// Returns null when no row has this ordering. Callers use that as the test for whether an
// identifier still names a stored message.
OutboxFolder::RowRef OutboxFolder::do_fetch_row_by_ordering(Db::Connection& cx, int64_t ordering,
                                                            const CancellableRef& cancellable) {
  auto stmt = cx.prepare("SELECT id, message, sent FROM SmtpOutboxTable WHERE ordering=?");
  stmt->bind_int64(0, ordering);
  auto result = stmt->exec(cancellable);
  if (result->get_finished()) return nullptr;
  return std::make_shared<OutboxRow>(result->rowid_at(0), ordering, result->bool_at(2),
                                     result->string_buffer_at(1));
}

// Parses the stored bytes anew on each call. The row carries no date, so the email's properties
// get the time of this call, and two listings of the same row may differ in it.
std::shared_ptr<Email> OutboxFolder::row_to_email(const OutboxRow& row) {
  auto message = RFC822::Message::create_from_buffer(row.message);
  auto email = Mirel::Email::create_from_message(*message, row.outbox_id);
  email->set_email_properties(
      std::make_shared<OutboxEmailProperties>(Glib::DateTime::create_now_local(), -1));
  auto flags = EmailFlags::create();
  if (row.sent) flags->add(EmailFlags::get_OUTBOX_SENT());
  email->set_flags(flags);
  return email;
}

// Gives null for an identifier of another folder's type as well as for a null one. Callers either
// skip such an identifier or raise INVALID_ARGUMENT.
std::shared_ptr<OutboxEmailIdentifier> OutboxFolder::outbox_id_of(
    const std::shared_ptr<EmailIdentifier>& id) {
  return std::dynamic_pointer_cast<OutboxEmailIdentifier>(id);
}

// ---- Queuing

Halcyra::Task<std::shared_ptr<OutboxEmailIdentifier>> OutboxFolder::enqueue_email_async(
    std::shared_ptr<RFC822::Message> rfc822, CancellableRef cancellable) {
  // Has no check_open(), unlike create_email_async(), so a message can be queued while the folder
  // is closed.
  auto hold = std::static_pointer_cast<OutboxFolder>(shared_from_this());
  auto text = rfc822->get_network_buffer(false);
  RowRef row;
  int count = 0;
  co_await db_->exec_transaction_async(
      Db::TransactionType::WR,
      [&](Db::Connection& cx, const CancellableRef& c) {
        int64_t ordering = do_get_next_ordering(cx, c);
        auto insert = cx.prepare("INSERT INTO SmtpOutboxTable (message, ordering) VALUES (?, ?)");
        insert->bind_string(0, text->to_string());
        insert->bind_int64(1, ordering);
        int64_t id = insert->exec_insert(c);
        auto select = cx.prepare("SELECT message FROM SmtpOutboxTable WHERE id=?");
        select->bind_rowid(0, id);
        auto result = select->exec(c);
        // The row carries the bytes as read back from the table, so the loop sends what was
        // stored. It is marked unsent, and it reaches the loop only after the commit.
        row = std::make_shared<OutboxRow>(id, ordering, false, result->string_buffer_at(0));
        // This count is the fallback: if the fresh count after the commit fails, the total and the
        // notifications still use the figure seen inside the transaction.
        count = do_get_email_count(cx, c);
        return Db::TransactionOutcome::COMMIT;
      },
      cancellable);

  // The row is stored: from here on the message is queued whatever else fails, so a failure here
  // must not tell the caller to send it again.
  try {
    count = co_await get_email_count_async(cancellable);
  } catch (const Glib::Error& e) {
    MIREL_LOG_DEBUG(LOG, "Outbox count after queuing failed: %s", e.what().c_str());
  }
  properties_->set_total(count);
  // Posted only after the commit, because the loop looks the row up in the table before sending
  // and drops it if it is not there.
  outbox_queue_->send(row);

  IdList ids{row->outbox_id};
  notify_email_appended(ids);
  notify_email_locally_appended(ids);
  notify_email_count_changed(count, FolderCountChangeReason::APPENDED);
  co_return row->outbox_id;
}

Halcyra::Task<std::shared_ptr<EmailIdentifier>> OutboxFolder::create_email_async(
    std::shared_ptr<RFC822::Message> rfc822, std::shared_ptr<EmailFlags>, std::optional<Glib::DateTime>,
    std::shared_ptr<EmailIdentifier>, CancellableRef cancellable) {
  // The open check is what this adds to enqueue_email_async(); the unnamed parameters have no
  // effect.
  check_open();
  co_return co_await enqueue_email_async(std::move(rfc822), std::move(cancellable));
}

Halcyra::Task<int> OutboxFolder::get_email_count_async(CancellableRef cancellable) {
  int count = 0;
  co_await db_->exec_transaction_async(
      Db::TransactionType::RO,
      [&](Db::Connection& cx, const CancellableRef& c) {
        count = do_get_email_count(cx, c);
        return Db::TransactionOutcome::DONE;
      },
      std::move(cancellable));
  co_return count;
}

// ---- Removal and marking

Halcyra::Task<bool> OutboxFolder::internal_remove_email_async(IdList ids, CancellableRef cancellable) {
  // Has no open check, since the sending loop must be able to delete a delivered row whether or
  // not anyone has the folder open. The public removal methods go through remove_email_async(),
  // which does check.
  auto hold = shared_from_this();
  IdList removed;
  int count = 0;
  co_await db_->exec_transaction_async(
      Db::TransactionType::WR,
      [&](Db::Connection& cx, const CancellableRef& c) {
        // Starts from an empty list so that running the body again would not report a removal
        // twice.
        removed.clear();
        for (const auto& id : ids) {
          auto outbox_id = outbox_id_of(id);
          if (!outbox_id) continue;
          // Load the counter before any row goes, so an ordering is never handed out twice.
          do_get_next_ordering(cx, c);
          // If row 7 were the highest and went before the counter was loaded, the next message
          // would get 7 again. The loop, which keys delivered_ and refused_ by ordering, could
          // then drop that new message as already handled. Each identifier uses up one number
          // here, which only leaves gaps.
          if (do_remove_email(cx, outbox_id->get_ordering(), c)) removed.push_back(outbox_id);
        }
        count = do_get_email_count(cx, c);
        return Db::TransactionOutcome::COMMIT;
      },
      cancellable);
  // Foreign or already deleted identifiers alone change nothing, so the total is left as it is and
  // no signal goes out.
  if (removed.empty()) co_return false;
  properties_->set_total(count);
  notify_email_removed(removed);
  notify_email_count_changed(count, FolderCountChangeReason::REMOVED);
  co_return true;
}

Halcyra::Task<void> OutboxFolder::remove_email_async(IdList ids, CancellableRef cancellable) {
  check_open();
  co_await internal_remove_email_async(std::move(ids), std::move(cancellable));
}

Halcyra::Task<void> OutboxFolder::remove_single_email_async(std::shared_ptr<EmailIdentifier> id,
                                                            CancellableRef cancellable) {
  IdList ids;
  ids.push_back(std::move(id));
  co_await remove_email_async(std::move(ids), std::move(cancellable));
}

// Passes no cancellable, so stopping the loop does not abort the update that keeps a delivered
// message from going out again. The flag change is announced after the transaction has completed.
Halcyra::Task<void> OutboxFolder::mark_email_as_sent_async(std::shared_ptr<OutboxEmailIdentifier> id) {
  auto hold = shared_from_this();
  const int64_t ordering = id->get_ordering();
  co_await db_->exec_transaction_async(
      Db::TransactionType::WR, [ordering](Db::Connection& cx, const CancellableRef& c) {
        auto stmt = cx.prepare("UPDATE SmtpOutboxTable SET sent = 1 WHERE ordering = ?");
        stmt->bind_int64(0, ordering);
        stmt->exec(c);
        return Db::TransactionOutcome::COMMIT;
      });
  FlagMap map;
  map.emplace(id, EmailFlags::create_with(EmailFlags::get_OUTBOX_SENT()));
  notify_email_flags_changed(map);
}

// False both for a row marked sent and for one that is gone, for example because the user deleted
// it while it waited in the mailbox. The loop needs no distinction: neither is to be sent.
Halcyra::Task<bool> OutboxFolder::is_unsent_async(int64_t ordering) {
  bool unsent = false;
  co_await db_->exec_transaction_async(
      Db::TransactionType::RO, [&](Db::Connection& cx, const CancellableRef& c) {
        auto stmt = cx.prepare("SELECT 1 FROM SmtpOutboxTable WHERE ordering=? AND sent = 0");
        stmt->bind_int64(0, ordering);
        unsent = !stmt->exec(c)->get_finished();
        return Db::TransactionOutcome::DONE;
      });
  co_return unsent;
}

// ---- Listing

Halcyra::Task<Folder::Boundaries> OutboxFolder::find_boundaries_async(IdList ids,
                                                                      CancellableRef cancellable) {
  auto hold = shared_from_this();
  Boundaries found;
  co_await db_->exec_transaction_async(
      Db::TransactionType::RO,
      [&](Db::Connection& cx, const CancellableRef& c) {
        // Both ends stay null when none of the identifiers has a row. With orderings 5, 2 and 9
        // where row 9 is gone, low becomes 2 and high 5; a single surviving identifier is both.
        std::shared_ptr<OutboxEmailIdentifier> low, high;
        for (const auto& id : ids) {
          auto outbox_id = outbox_id_of(id);
          if (!outbox_id || !do_fetch_row_by_ordering(cx, outbox_id->get_ordering(), c)) continue;
          if (!low || outbox_id->get_ordering() < low->get_ordering()) low = outbox_id;
          if (!high || outbox_id->get_ordering() > high->get_ordering()) high = outbox_id;
        }
        found = Boundaries{low, high};
        return Db::TransactionOutcome::DONE;
      },
      std::move(cancellable));
  co_return found;
}

Halcyra::Task<std::optional<Folder::EmailList>> OutboxFolder::list_email_by_id_async(
    std::shared_ptr<EmailIdentifier> initial_id, int count, EmailField, FolderListFlags flags,
    CancellableRef cancellable) {
  check_open();
  auto hold = shared_from_this();
  std::shared_ptr<OutboxEmailIdentifier> start;
  // A foreign start is an error even when count is zero. The start's row need not exist any more,
  // since only its ordering is used below.
  if (initial_id) {
    start = outbox_id_of(initial_id);
    if (!start)
      raise_engine_error(EngineError::INVALID_ARGUMENT, Halcyra::format("EmailIdentifier %s not for Outbox",
                                                                        initial_id->to_string().c_str()));
  }
  if (count <= 0) co_return std::nullopt;

  // A sort direction cannot be bound as a parameter, so it is spliced into the SQL; it can only be
  // one of these two words.
  const std::string dir = is_oldest_to_newest(flags) ? "ASC" : "DESC";
  std::vector<RowRef> rows;
  co_await db_->exec_transaction_async(
      Db::TransactionType::RO,
      [&](Db::Connection& cx, const CancellableRef& c) {
        rows.clear();
        std::shared_ptr<Db::Statement> stmt;
        if (start) {
          stmt = cx.prepare(
              "SELECT id, ordering, message, sent FROM SmtpOutboxTable WHERE ordering >= ? "
              "ORDER BY ordering " +
              dir + " LIMIT ?");
          // Orderings are whole numbers, so excluding the start is the same comparison with the
          // next value: for start 5 the bound is 5 when it is included and 6 when it is not.
          stmt->bind_int64(0, is_including_id(flags) ? start->get_ordering() : start->get_ordering() + 1);
          stmt->bind_int(1, count);
        } else {
          stmt = cx.prepare("SELECT id, ordering, message, sent FROM SmtpOutboxTable ORDER BY ordering " +
                            dir + " LIMIT ?");
          stmt->bind_int(0, count);
        }
        for (auto result = stmt->exec(c); !result->get_finished(); result->next(c))
          rows.push_back(std::make_shared<OutboxRow>(result->rowid_at(0), result->int64_at(1),
                                                     result->bool_at(3), result->string_buffer_at(2)));
        return Db::TransactionOutcome::DONE;
      },
      std::move(cancellable));
  // An empty result is reported as no value, not as an empty list. The rows are turned into emails
  // only here, after the transaction, so parsing messages does not prolong it.
  if (rows.empty()) co_return std::nullopt;
  EmailList list;
  for (const auto& row : rows) list.push_back(row_to_email(*row));
  co_return list;
}

Halcyra::Task<std::optional<Folder::EmailList>> OutboxFolder::list_email_by_sparse_id_async(
    IdList ids, EmailField, FolderListFlags, CancellableRef cancellable) {
  check_open();
  auto hold = shared_from_this();
  // All identifiers are checked before the database is touched: one foreign identifier fails the
  // whole call, and the transaction below may dereference the cast without a test.
  for (const auto& id : ids)
    if (!outbox_id_of(id))
      raise_engine_error(EngineError::INVALID_ARGUMENT,
                         Halcyra::format("%s is not outbox EmailIdentifier", id->to_string().c_str()));
  std::vector<RowRef> rows;
  co_await db_->exec_transaction_async(
      Db::TransactionType::RO,
      [&](Db::Connection& cx, const CancellableRef& c) {
        rows.clear();
        // The result follows the order of ids, and identifiers without a row are silently left
        // out.
        for (const auto& id : ids)
          if (auto row = do_fetch_row_by_ordering(cx, outbox_id_of(id)->get_ordering(), c))
            rows.push_back(row);
        return Db::TransactionOutcome::DONE;
      },
      std::move(cancellable));
  if (rows.empty()) co_return std::nullopt;
  EmailList list;
  for (const auto& row : rows) list.push_back(row_to_email(*row));
  co_return list;
}

Halcyra::Task<std::optional<Folder::FieldMap>> OutboxFolder::list_local_email_fields_async(
    IdList ids, CancellableRef cancellable) {
  check_open();
  auto hold = shared_from_this();
  for (const auto& id : ids)
    if (!outbox_id_of(id))
      raise_engine_error(EngineError::INVALID_ARGUMENT,
                         Halcyra::format("%s is not outbox EmailIdentifier", id->to_string().c_str()));
  FieldMap map;
  co_await db_->exec_transaction_async(
      Db::TransactionType::RO,
      [&](Db::Connection& cx, const CancellableRef& c) {
        map.clear();
        auto stmt = cx.prepare("SELECT id FROM SmtpOutboxTable WHERE ordering=?");
        for (const auto& id : ids) {
          // One prepared statement serves the whole loop, so it has to be reset and lose its old
          // binding before the next ordering is bound.
          stmt->reset(Db::ResetScope::CLEAR_BINDINGS);
          stmt->bind_int64(0, outbox_id_of(id)->get_ordering());
          // A row holds the complete message, so an identifier that has one offers all fields and
          // no partial set is ever reported.
          if (!stmt->exec(c)->get_finished()) map.emplace(id, EmailField::ALL);
        }
        return Db::TransactionOutcome::DONE;
      },
      std::move(cancellable));
  if (map.empty()) co_return std::nullopt;
  co_return map;
}

Halcyra::Task<std::shared_ptr<Email>> OutboxFolder::fetch_email_async(std::shared_ptr<EmailIdentifier> id,
                                                                      EmailField, FolderListFlags,
                                                                      CancellableRef cancellable) {
  check_open();
  auto hold = shared_from_this();
  auto outbox_id = outbox_id_of(id);
  if (!outbox_id)
    raise_engine_error(EngineError::INVALID_ARGUMENT,
                       Halcyra::format("%s is not outbox EmailIdentifier", id->to_string().c_str()));
  RowRef row;
  co_await db_->exec_transaction_async(
      Db::TransactionType::RO,
      [&](Db::Connection& cx, const CancellableRef& c) {
        row = do_fetch_row_by_ordering(cx, outbox_id->get_ordering(), c);
        return Db::TransactionOutcome::DONE;
      },
      std::move(cancellable));
  // Unlike the list methods, which leave missing rows out, asking for a single message that is
  // gone is an error.
  if (!row)
    raise_engine_error(EngineError::NOT_FOUND,
                       Halcyra::format("No message with ID %s in outbox", id->to_string().c_str()));
  co_return row_to_email(*row);
}

Halcyra::Task<void> OutboxFolder::add_to_containing_folders_async(IdList ids, Account::IdPaths& map,
                                                                  CancellableRef cancellable) {
  auto hold = shared_from_this();
  // Most lists hold no outbox email at all (a conversation window's thousands): no transaction then.
  if (std::none_of(ids.begin(), ids.end(), [](const auto& id) {
        return dynamic_cast<const OutboxEmailIdentifier*>(id.get()) != nullptr;
      }))
    co_return;
  // Matches are gathered here and put into the caller's map only after the transaction, so a
  // failed lookup leaves the map untouched.
  IdList found;
  co_await db_->exec_transaction_async(
      Db::TransactionType::RO,
      [&](Db::Connection& cx, const CancellableRef& c) {
        found.clear();
        for (const auto& id : ids)
          if (auto outbox_id = outbox_id_of(id);
              outbox_id && do_fetch_row_by_ordering(cx, outbox_id->get_ordering(), c))
            found.push_back(id);
        return Db::TransactionOutcome::DONE;
      },
      std::move(cancellable));
  for (const auto& id : found) map.emplace(id, path_);
}

// ---- The sending loop

Halcyra::Task<void> OutboxFolder::prime_async() {
  std::vector<RowRef> rows;
  try {
    co_await db_->exec_transaction_async(
        Db::TransactionType::RO,
        [&](Db::Connection& cx, const CancellableRef& c) {
          // Oldest first, so messages left from an earlier run are posted in the order they were
          // queued. A message queued while this runs may be posted twice, once here and once by
          // enqueue_email_async(); the loop's checks drop the second entry after delivery.
          rows.clear();
          auto stmt = cx.prepare(
              "SELECT id, ordering, message FROM SmtpOutboxTable WHERE sent = 0 ORDER BY ordering");
          for (auto result = stmt->exec(c); !result->get_finished(); result->next(c))
            rows.push_back(std::make_shared<OutboxRow>(result->rowid_at(0), result->int64_at(1), false,
                                                       result->string_buffer_at(2)));
          return Db::TransactionOutcome::DONE;
        },
        stop_);
  } catch (const Glib::Error& e) {
    // Cancellation has to reach the loop so that it ends. Any other error is only logged: the loop
    // then serves newly queued messages, and the stored ones wait for the next start.
    if (Halcyra::is_cancelled(e)) throw;
    g_warning("Error priming outbox: %s", e.what().c_str());
    co_return;
  }
  if (rows.empty()) co_return;
  properties_->set_total(int(rows.size()));
  MIREL_LOG_DEBUG(LOG, "Priming outbox postman with %d stored messages", int(rows.size()));
  for (auto& row : rows) outbox_queue_->send(row);
}

Halcyra::Task<void> OutboxFolder::nap_async() {
  MIREL_LOG_DEBUG(LOG, "Outbox napping for %u seconds...", retry_delay_);
  co_await Halcyra::sleep_ms(uint64_t(retry_delay_) * 1000, stop_);
  // Raised only after a completed sleep, so successive failures wait 4, 8, 16, 32, 64 and then 64
  // seconds again. The loop sets it back to the start after a delivery.
  retry_delay_ = std::min(retry_delay_ * 2, MAX_RETRY_DELAY_SEC);
}

Halcyra::Task<void> OutboxFolder::do_postman_async(std::shared_ptr<OutboxFolder> self) {
  // Reports the end on every way out, including an exception. As a local it is destroyed before
  // the coroutine's parameter self, so the folder it refers to still exists. The flag must fall
  // before the notification, or a caller of stop_postman_async() could see the loop as still
  // running.
  struct Running {
    OutboxFolder& folder;
    ~Running() {
      folder.postman_running_ = false;
      folder.postman_ended_->blind_notify();
    }
  } running{*self};
  MIREL_LOG_DEBUG(LOG, "Starting outbox postman");
  self->retry_delay_ = START_RETRY_DELAY_SEC;
  try {
    co_await self->prime_async();
  } catch (const Glib::Error& e) {
    if (Halcyra::is_cancelled(e)) co_return;
    throw;
  }

  for (;;) {
    RowRef row;
    bool unsent = false;
    try {
      row = co_await self->outbox_queue_->recv_async(self->stop_);
      // Asked immediately before sending, because the row may have been deleted or marked since it
      // was posted. An error from this query ends the loop just as a cancelled wait does.
      unsent = co_await self->is_unsent_async(row->ordering);
    } catch (const Glib::Error& e) {
      if (!Halcyra::is_cancelled(e)) MIREL_LOG_DEBUG(LOG, "Outbox postman queue error: %s", e.what().c_str());
      MIREL_LOG_DEBUG(LOG, "Exiting outbox postman");
      co_return;
    }
    // The set catches what the table cannot: a message that was delivered but whose row could be
    // neither deleted nor marked still reads as unsent.
    if (!unsent || self->delivered_.count(row->ordering)) {
      MIREL_LOG_DEBUG(LOG, "Dropping sent outbox message %s", id_string(row->outbox_id).c_str());
      continue;
    }
    if (self->refused_.count(row->ordering)) continue;
    // Locked anew for each message. Once the account is gone there is nothing to send with, so the
    // loop ends.
    auto account = self->account_.lock();
    if (!account) {
      MIREL_LOG_DEBUG(LOG, "Exiting outbox postman");
      co_return;
    }
    auto information = account->get_information();

    auto smtp_credentials = information->get_smtp_credentials();
    if (smtp_credentials && !smtp_credentials->is_complete()) {
      try {
        // A failure here does not skip the message. The attempt goes on, and a login the server
        // rejects is dealt with in handle_send_failure_async().
        co_await information->get_passwords_async(ServiceFlag::SMTP);
      } catch (const Glib::Error& e) {
        MIREL_LOG_DEBUG(LOG, "SMTP password fetch error: %s", e.what().c_str());
      }
    }

    std::shared_ptr<RFC822::Message> message;
    try {
      message = RFC822::Message::create_from_buffer(row->message);
    } catch (const Glib::Error& e) {
      // A message that cannot be parsed is passed over without being posted again, so it does not
      // block the others; its row stays and is read again at the next start. Any other error
      // leaves the loop.
      if (e.domain() != RFC822::error_domain().quark()) throw;
      MIREL_LOG_DEBUG(LOG, "Outbox postman message error: %s", e.what().c_str());
      continue;
    }

    // Read once and used both for recording the delivery and for the steps after it. If the
    // setting changed during the conversation and were read again, a row could be marked sent for
    // a copy that is then never made.
    const bool save_sent = information->allow_save_sent_mail() && information->get_save_sent_mail();
    bool sent = false;
    bool nap = true;
    // When this is false no attempt is made and nothing is reported: sent stays false and nap
    // stays true, so the row is posted again after a nap and the endpoint is asked again then.
    if (information->get_smtp_endpoint()->get_is_trusted_or_never_connected()) {
      MIREL_LOG_DEBUG(LOG, "Outbox postman: Sending \"%s\" (ID:%s)...", message_subject(*message).c_str(),
                      id_string(row->outbox_id).c_str());
      // Carries the error out of the handler, because C++ does not allow co_await inside a catch
      // block and the failure handling has to wait.
      std::optional<Glib::Error> send_error;
      try {
        co_await self->send_email_async(message, row, save_sent);
        sent = true;
      } catch (const Glib::Error& e) {
        if (Halcyra::is_cancelled(e)) co_return;
        send_error = e;
      }
      // Refused for good: sent again it would be refused again, and hold up the mail behind it. The
      // row stays, for the user to see; the next start tries it once more.
      if (send_error && Smtp::is_error(*send_error, Smtp::Error::RECIPIENT_REFUSED)) {
        MIREL_LOG_DEBUG(LOG, "Outbox postman: %s refused, not sending it again: %s",
                        id_string(row->outbox_id).c_str(), send_error->what().c_str());
        self->refused_.insert(row->ordering);
        self->notify_report_problem(AccountProblem::EMAIL_DELIVERY_FAILURE, *send_error);
        continue;
      }
      if (send_error) nap = co_await self->handle_send_failure_async(*send_error, information);
    }

    if (!sent) {
      // The nap is skipped only when the user has just supplied a new password. While it lasts the
      // loop sends nothing else, so the delay applies to the whole outbox and not just to this
      // message.
      if (nap) {
        try {
          co_await self->nap_async();
        } catch (const Glib::Error& e) {
          if (Halcyra::is_cancelled(e)) co_return;
          throw;
        }
      }
      self->outbox_queue_->send(row);
      continue;
    }

    self->retry_delay_ = START_RETRY_DELAY_SEC;
    if (!save_sent) continue;  // the delivery was recorded by deleting the row

    MIREL_LOG_DEBUG(LOG, "Outbox postman: Saving %s to sent mail", id_string(row->outbox_id).c_str());
    try {
      // The row is marked sent by now, so a failure from here on cannot cause a second delivery.
      // If saving the copy fails, the row stays in the outbox with its sent flag and the user is
      // told.
      co_await self->save_sent_mail_async(message);
    } catch (const Glib::Error& e) {
      if (Halcyra::is_cancelled(e)) co_return;
      const Glib::Error save_error = e;
      MIREL_LOG_DEBUG(LOG, "Outbox postman: Error saving sent mail: %s", save_error.what().c_str());
      self->notify_report_problem(AccountProblem::SAVE_SENT_MAIL_FAILED, save_error);
      continue;
    }

    MIREL_LOG_DEBUG(LOG, "Outbox postman: Deleting row %s", id_string(row->outbox_id).c_str());
    try {
      IdList ids;
      ids.push_back(row->outbox_id);
      // Given an empty cancellable in place of stop_, so a stop that arrives now does not leave
      // behind a row whose work is finished.
      co_await self->internal_remove_email_async(std::move(ids), {});
    } catch (const Glib::Error& e) {
      MIREL_LOG_DEBUG(LOG, "Outbox postman: Unable to delete row: %s", e.what().c_str());
    }
  }
}

// Returns false only when a new password was obtained after a rejected login. A TLS error naps
// without a problem report, and other failures are reported as delivery failures and nap.
Halcyra::Task<bool> OutboxFolder::handle_send_failure_async(Glib::Error send_error,
                                                            std::shared_ptr<AccountInformation> information) {
  MIREL_LOG_DEBUG(LOG, "Outbox postman send error, retrying: %s", send_error.what().c_str());
  if (Smtp::is_error(send_error, Smtp::Error::AUTH_REJECTED)) {
    // Straight back to the row only when the user gave a new password; a cancelled or impossible
    // prompt naps like any failure, so it neither loops the prompt nor the logins.
    bool obtained = false;
    try {
      obtained = co_await information->fetch_passwords_async(ServiceFlag::SMTP, true);
    } catch (const Glib::Error& e) {
      MIREL_LOG_DEBUG(LOG, "Error prompting for SMTP password: %s", e.what().c_str());
    }
    if (!obtained) notify_report_problem(AccountProblem::SEND_EMAIL_LOGIN_FAILED, send_error);
    co_return !obtained;
  }
  if (send_error.domain() == G_TLS_ERROR) {
    MIREL_LOG_DEBUG(LOG, "TLS connection warnings connecting to %s, user must confirm connection to continue",
                    information->get_smtp_endpoint()->to_string().c_str());
  } else {
    notify_report_problem(AccountProblem::EMAIL_DELIVERY_FAILURE, send_error);
  }
  co_return true;
}

Halcyra::Task<void> OutboxFolder::send_email_async(std::shared_ptr<RFC822::Message> rfc822, RowRef row,
                                                   bool save_sent) {
  // Raised before the monitor is started, so its start and finish stay paired on the way through
  // the conversation below.
  auto account = account_.lock();
  if (!account) raise_engine_error(EngineError::NOT_AVAILABLE, "Outbox account is gone");
  auto information = account->get_information();
  sending_monitor_->notify_start();
  // Login and send errors are kept here instead of thrown at once, so that the logout and the
  // monitor's finish still happen before the caller sees them.
  std::optional<Glib::Error> error;
  // Held for the whole login, so the credentials handed to the store afterwards are the very ones
  // the server accepted, even if the account's have been replaced meanwhile.
  std::shared_ptr<const Credentials> credentials = information->get_smtp_credentials();
  try {
    co_await smtp_->login_async(credentials, stop_);
  } catch (const Glib::Error& e) {
    MIREL_LOG_DEBUG(LOG, "SMTP login error: %s", e.what().c_str());
    error = e;
  }
  // A password the user typed goes to the store only now that the server took it.
  if (!error) {
    try {
      co_await information->store_accepted_password_async(Service::SMTP, credentials);
    } catch (const Glib::Error& e) {
      // A password that cannot be stored does not stop the sending; the login has already
      // succeeded.
      MIREL_LOG_DEBUG(LOG, "Error storing the accepted SMTP password: %s", e.what().c_str());
    }
  }
  if (!error) {
    // Recording takes place outside the try block, so only errors of the SMTP send itself count as
    // a failed delivery and lead to another attempt.
    bool delivered = false;
    try {
      std::shared_ptr<const RFC822::MailboxAddress> from = information->get_primary_mailbox_address();
      std::shared_ptr<const RFC822::Message> message = rfc822;
      co_await smtp_->send_email_async(std::move(from), std::move(message), stop_);
      delivered = true;
    } catch (const Glib::Error& e) {
      MIREL_LOG_DEBUG(LOG, "SMTP send mail error: %s", e.what().c_str());
      error = e;
    }
    if (delivered) co_await record_delivery_async(row, save_sent);
  }
  // The session's logout never raises: a failed QUIT is logged there and leaves the result alone.
  co_await smtp_->logout_async(false);
  sending_monitor_->notify_finish();
  // Listeners hear of the message only after a successful send; on an error the loop decides what
  // follows.
  if (error) throw *error;
  notify_email_sent(rfc822);
}

Halcyra::Task<void> OutboxFolder::record_delivery_async(RowRef row, bool save_sent) {
  // Done first, so that even if both database updates below fail, the loop will not send this
  // message again while the process lives.
  delivered_.insert(row->ordering);
  if (!save_sent) {
    MIREL_LOG_DEBUG(LOG, "Outbox postman: Deleting row %s", id_string(row->outbox_id).c_str());
    try {
      IdList ids;
      ids.push_back(row->outbox_id);
      co_await internal_remove_email_async(std::move(ids), {});
      // Returns whether or not a row was deleted. If the user had already removed it there is
      // nothing left to mark.
      co_return;
    } catch (const Glib::Error& e) {
      MIREL_LOG_DEBUG(LOG, "Outbox postman: Unable to delete row: %s", e.what().c_str());
    }
    // A row left unsent would go out again at the next start.
  }
  MIREL_LOG_DEBUG(LOG, "Outbox postman: Marking %s as sent", id_string(row->outbox_id).c_str());
  try {
    co_await mark_email_as_sent_async(row->outbox_id);
  } catch (const Glib::Error& e) {
    MIREL_LOG_DEBUG(LOG, "Outbox postman: Unable to mark row as sent: %s", e.what().c_str());
  }
}

Halcyra::Task<void> OutboxFolder::save_sent_mail_async(std::shared_ptr<RFC822::Message> rfc822) {
  auto account = account_.lock();
  if (!account) raise_engine_error(EngineError::NOT_AVAILABLE, "Outbox account is gone");
  auto sent = co_await account->get_required_special_folder_async(SpecialFolderType::SENT, stop_);
  // This raw pointer is a view of the folder owned by sent, so it is valid only as long as that
  // local is.
  auto create = dynamic_cast<FolderSupportCreate*>(sent.get());
  if (!create)
    raise_engine_error(EngineError::NOT_FOUND, "Save sent mail enabled, but no writable sent mail folder");
  co_await sent->open_async(FolderOpenFlags::FAST_OPEN, stop_);
  // Set in the handler and thrown at the end, because closing the folder needs co_await, which a
  // catch block cannot contain.
  std::optional<Glib::Error> error;
  try {
    auto created = co_await create->create_email_async(rfc822, nullptr, std::nullopt, nullptr, stop_);
    // The copy is stored here as a bare row until someone fetches it, and the look at Sent that the
    // sending asked for may well have come before the server took the copy: fetched whole now, it
    // reaches the conversations it belongs to at once, not at the next look at Sent.
    if (created) {
      try {
        Folder::IdList ids{created};
        co_await sent->list_email_by_sparse_id_async(std::move(ids), EmailField::ALL, FolderListFlags::NONE,
                                                     stop_);
      } catch (const Glib::Error& e) {
        // A failed fetch does not undo the saved copy and is only logged, but a cancellation must
        // travel on to end the loop.
        if (Halcyra::is_cancelled(e)) throw;
        MIREL_LOG_DEBUG(LOG, "Outbox postman: Unable to fetch the saved copy: %s", e.what().c_str());
      }
    }
    co_await sent->close_async(stop_);
    co_return;
  } catch (const Glib::Error& e) {
    error = e;
  }
  try {
    // Uses an empty cancellable, since stop_ may be the very reason for being here and would make
    // the close fail at once. An error in closing is logged so that the first error is the one
    // thrown.
    co_await sent->close_async({});
  } catch (const Glib::Error& e) {
    MIREL_LOG_DEBUG(LOG, "Error closing folder %s: %s", sent->to_string().c_str(), e.what().c_str());
  }
  throw *error;
}

}  // namespace Mirel::Smtp
