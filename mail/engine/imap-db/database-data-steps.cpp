// The data steps of the upgrades that change stored mail as well as the schema. Each runs on the
// open's thread over the master connection right after its version committed, against the schema of
// that version (later columns do not exist yet); a failure is logged and the open goes on.
#include <set>
#include <vector>

#include "common/log.h"
#include "mail/engine/api/contact.h"
#include "mail/engine/db/connection.h"
#include "mail/engine/db/database-error.h"
#include "mail/engine/db/result.h"
#include "mail/engine/db/statement.h"
#include "mail/engine/imap-db/database.h"
#include "mail/engine/imap-db/folder.h"
#include "mail/engine/imap-db/message-addresses.h"
#include "mail/engine/imap/message/internal-date.h"
#include "mail/engine/memory/buffer.h"
#include "mail/engine/mime/mime-disposition-type.h"
#include "mail/engine/rfc822/rfc822-header.h"
#include "mail/engine/rfc822/rfc822-mailbox-address.h"
#include "mail/engine/rfc822/rfc822-message.h"
#include "mail/engine/rfc822/rfc822-text.h"
#include "mail/engine/util/imap-utf7.h"

namespace Mirel::ImapDB {

using Db::Connection;
using Db::TransactionOutcome;
using Db::TransactionType;
using Cancellable = Glib::RefPtr<Gio::Cancellable>;

namespace {

// Header 32 and body 64: rows holding the whole message.
constexpr unsigned HEADER_AND_BODY = 96;
// The bit of `fields` that post_upgrade_fix_localized_internaldates clears. With all three bits
// set, 224 becomes 96, so the header and body stay marked as present.
constexpr unsigned PROPERTIES = 128;

// The contact table of schema 5 has no flags yet: a harvested contact is stored, or raises the
// importance and fills in the name of the stored one, without them.
void store_contact_v5(Connection& cx, const Contact& contact) {
  // The lookup here and the update below both match on `email`, not on `normalized_email`, so they
  // reach the same row.
  auto find = cx.prepare("SELECT real_name, highest_importance FROM ContactTable WHERE email=?");
  find->bind_string(0, contact.get_email());
  auto stored = find->exec();
  // A result that is finished straight after exec holds no row: the address is new and is
  // inserted.
  if (stored->get_finished()) {
    auto insert = cx.prepare(
        "INSERT INTO ContactTable (normalized_email, email, real_name, highest_importance) VALUES (?, ?, ?, "
        "?)");
    insert->bind_string(0, contact.get_normalized_email()).bind_string(1, contact.get_email());
    if (contact.get_real_name())
      insert->bind_string(2, *contact.get_real_name());
    else
      insert->bind_null(2);
    insert->bind_int(3, contact.get_highest_importance());
    insert->exec();
    return;
  }
  // An empty new name is turned into null by nullif, and coalesce then keeps the stored name, so a
  // harvested contact without a name cannot wipe one. The importance can only rise: 30 stored and
  // 50 offered gives 50, while 50 stored and 30 offered stays 50.
  auto update = cx.prepare(
      "UPDATE ContactTable SET real_name=coalesce(nullif(?, ''), real_name), "
      "highest_importance=max(highest_importance, "
      "?) WHERE email=?");
  if (contact.get_real_name())
    update->bind_string(0, *contact.get_real_name());
  else
    update->bind_null(0);
  // Indexes count from 0 in the order of the question marks: name, importance, then the address of
  // the WHERE clause.
  update->bind_int(1, contact.get_highest_importance()).bind_string(2, contact.get_email());
  update->exec();
}

// The rows holding their header and body, with those two.
std::shared_ptr<Db::Result> whole_messages(Connection& cx) {
  // Comparing with the mask demands both bits. A row with the header alone gives 32, not 96, and
  // is left out; further bits do not matter, as 224 & 96 is still 96.
  auto select = cx.prepare("SELECT id, header, body FROM MessageTable WHERE (fields & ?) = ?");
  select->bind_uint(0, HEADER_AND_BODY).bind_uint(1, HEADER_AND_BODY);
  return select->exec();
}

// Expects a row of whole_messages, whose column 1 is the header and column 2 the body. Callers run
// it inside a try of their own for each message, so one that cannot be parsed does not end their
// scan.
std::shared_ptr<RFC822::Message> message_of(const Db::Result& row) {
  return RFC822::Message::create_from_parts(RFC822::Header(row.string_buffer_at(1)),
                                            RFC822::Text(row.string_buffer_at(2)));
}

}  // namespace

// Feeds every address found in the stored messages to store_contact_v5. An address met in several
// messages is inserted the first time and merged into its row after that. There is no transaction
// around the loop, so contacts stored before an error stay, and the error ends the harvest.
void Database::post_upgrade_populate_autocomplete() {
  try {
    auto cx = get_master_connection();
    auto result = cx->query("SELECT sender, from_field, to_field, cc, bcc FROM MessageTable");
    for (; !result->get_finished(); result->next()) {
      auto addresses = MessageAddresses::create_from_result(account_owner_email_, *result);
      for (const auto& contact : addresses->get_contacts()) store_contact_v5(*cx, *contact);
    }
  } catch (const Glib::Error&) {
    HLOG_DEBUG("Error populating autocompletion table during upgrade to database schema 5");
  }
}

void Database::post_upgrade_encode_folder_names() {
  try {
    auto cx = get_master_connection();
    // Read whole before any rename: a row renamed while the scan runs may come up again under its new
    // name, and a decoded name can read as encoded text once more.
    std::vector<std::pair<int64_t, std::string>> folders;
    auto select = cx->prepare("SELECT id, name FROM FolderTable");
    for (auto result = select->exec(); !result->get_finished(); result->next())
      folders.emplace_back(result->rowid_at(0), result->is_null_at(1) ? "" : result->string_at(1));
    // The scan is over and its names are copied, so the statement is let go before the first
    // rename writes to the same table.
    select.reset();
    for (const auto& [id, name] : folders) {
      // Each folder has its own try: a name that does not decode, or a rename that the table
      // refuses, leaves that folder under its old name and the loop goes on with the next.
      try {
        auto update = cx->prepare("UPDATE FolderTable SET name=? WHERE id=?");
        // A name must be decoded exactly once. "&-AOk-" becomes "&AOk-", which is the right name,
        // but a second pass would turn that into "é".
        update->bind_string(0, ImapUtf7::imap_utf7_to_utf8(name)).bind_rowid(1, id);
        update->exec();
      } catch (const Glib::Error& error) {
        HLOG_DEBUG("Error renaming folder %s to its canonical representation: %s", name.c_str(),
                   error.what().c_str());
      }
    }
  } catch (const Glib::Error& error) {
    HLOG_DEBUG("Error decoding folder names during upgrade to database schema 6: %s", error.what().c_str());
  }
}

// Fills internaldate_time_t from the text in internaldate, for all messages in one transaction.
// The updates run while the scan is open, but they write neither of the two columns it reads.
void Database::post_upgrade_populate_internal_date_time_t() {
  try {
    get_master_connection()->exec_transaction(
        TransactionType::IMMEDIATE, [](Connection& cx, const Cancellable&) {
          auto select = cx.prepare("SELECT id, internaldate FROM MessageTable");
          for (auto result = select->exec(); !result->get_finished(); result->next()) {
            int64_t id = result->rowid_at(0);
            const char* text = result->string_at(1);
            try {
              // A null date is stored as -1. A text that does not decode throws before the update
              // is prepared, so that row keeps the value it has.
              int64_t as_time_t = text ? Imap::InternalDate::decode(text)->get_as_time_t() : -1;
              auto update = cx.prepare("UPDATE MessageTable SET internaldate_time_t=? WHERE id=?");
              update->bind_int64(0, as_time_t).bind_rowid(1, id);
              update->exec();
            } catch (const Glib::Error& error) {
              HLOG_DEBUG("Error converting internaldate '%s' to time_t: %s", text ? text : "",
                         error.what().c_str());
            }
          }
          // Errors of single rows were caught inside the loop, so the rows that could be converted
          // are committed even when others failed.
          return TransactionOutcome::COMMIT;
        });
  } catch (const Glib::Error& error) {
    HLOG_DEBUG("Error populating internaldate_time_t column during upgrade to database schema 12: %s",
               error.what().c_str());
  }
}

void Database::post_upgrade_populate_additional_attachments() {
  // The folder that holds the database file; the attachment code is given it along with the
  // connection.
  auto data_dir = get_db_file()->get_parent();
  try {
    get_master_connection()->exec_transaction(
        TransactionType::IMMEDIATE, [&](Connection& cx, const Cancellable&) {
          for (auto result = whole_messages(cx); !result->get_finished(); result->next()) {
            try {
              auto message = message_of(*result);
              // The disposition asked for depends on the message: one without sub-messages is
              // asked for its inline parts, one with sub-messages for UNSPECIFIED.
              auto parts = message->get_attachments(message->get_sub_messages().empty()
                                                        ? Mime::DispositionType::INLINE
                                                        : Mime::DispositionType::UNSPECIFIED);
              // The attachment rows of schema 13 carry no content id or description yet.
              Folder::do_save_attachments(cx, data_dir, result->rowid_at(0), parts, {}, {}, false);
            } catch (const Glib::Error& error) {
              // A database error has to leave the transaction method, so that COMMIT is not
              // returned after a failed write; the outer catch logs it. Other errors, such as a
              // message that cannot be parsed, cost only this message.
              if (error.domain() == Mirel::database_error_quark()) throw;
              HLOG_DEBUG("Error fetching inline Mime parts: %s", error.what().c_str());
            }
          }
          // The index has an attachment column, and rows written earlier know nothing of the
          // attachments just added, so all of them are dropped. This happens even when no whole
          // message was found.
          cx.exec("DELETE FROM MessageSearchTable");
          return TransactionOutcome::COMMIT;
        });
  } catch (const Glib::Error& error) {
    HLOG_DEBUG("Error populating old inline attachments during upgrade to database schema 13: %s",
               error.what().c_str());
  }
}

void Database::post_upgrade_expand_page_size() {
  try {
    auto connection = get_master_connection();
    // On a file that already has content, SQLite applies a new page size only when VACUUM rewrites
    // it, so the order of these two matters. VACUUM cannot run inside a transaction, which is why
    // this step opens none.
    connection->exec("PRAGMA page_size=4096");
    connection->exec("VACUUM");
  } catch (const Glib::Error& error) {
    HLOG_DEBUG("Error bumping page_size or vacuuming database; performance may be degraded: %s",
               error.what().c_str());
  }
}

// Works in two passes: the scan collects the rows whose date does not decode, with their `fields`,
// and the updates follow once it has ended. Both share one transaction.
void Database::post_upgrade_fix_localized_internaldates() {
  try {
    get_master_connection()->exec_transaction(TransactionType::IMMEDIATE, [&](Connection& cx,
                                                                              const Cancellable&) {
      std::vector<std::pair<int64_t, unsigned>> invalid;
      auto select = cx.prepare("SELECT id, internaldate, fields FROM MessageTable");
      for (auto result = select->exec(); !result->get_finished(); result->next()) {
        const char* text = result->string_at(1);
        // A missing or empty date is not counted as invalid, so such a row keeps its `fields` as
        // they are.
        if (!text || !*text) continue;
        try {
          // The decoded date is dropped; what counts is whether decoding throws.
          Imap::InternalDate::decode(text);
        } catch (const Glib::Error& error) {
          HLOG_DEBUG("Invalid INTERNALDATE \"%s\" found at row %lld in %s: %s", text,
                     static_cast<long long>(result->rowid_at(0)), get_path().c_str(), error.what().c_str());
          invalid.emplace_back(result->rowid_at(0), result->uint_at(2));
        }
      }
      if (invalid.empty()) return TransactionOutcome::COMMIT;
      // The properties are marked missing, so they are fetched again like any other missing group.
      auto update = cx.prepare(
          "UPDATE MessageTable SET fields=?, internaldate=?, internaldate_time_t=?, rfc822_size=? WHERE "
          "id=?");
      // These three nulls are the same for every row, so they are bound once. The reset in the
      // loop keeps bindings, which leaves only index 0, the fields, and index 4, the id, to bind
      // on each pass.
      update->bind_null(1).bind_null(2).bind_null(3);
      for (const auto& [id, fields] : invalid) {
        update->bind_uint(0, fields & ~PROPERTIES).bind_rowid(4, id);
        update->exec();
        update->reset(Db::ResetScope::SAVE_BINDINGS);
      }
      return TransactionOutcome::COMMIT;
    });
  } catch (const Glib::Error& error) {
    HLOG_DEBUG("Error fixing INTERNALDATES during upgrade to schema 15 for %s: %s", get_path().c_str(),
               error.what().c_str());
  }
}

// Deletes contacts whose address is missing or not valid. The ids are gathered first, so no row is
// removed from the table while the scan is still reading it.
void Database::post_upgrade_validate_contacts() {
  try {
    get_master_connection()->exec_transaction(
        TransactionType::IMMEDIATE, [](Connection& cx, const Cancellable&) {
          std::vector<int64_t> invalid;
          auto select = cx.prepare("SELECT id, email FROM ContactTable");
          for (auto result = select->exec(); !result->get_finished(); result->next()) {
            const char* email = result->string_at(1);
            // The null test comes first, so the validity check is not handed a null pointer.
            if (!email || !RFC822::MailboxAddress::is_valid_address(email))
              invalid.push_back(result->rowid_at(0));
          }
          auto remove = cx.prepare("DELETE FROM ContactTable WHERE id = ?");
          for (int64_t id : invalid) {
            // SQLite refuses to bind to a statement that has run and was not reset, so the reset
            // comes before each bind; on the first pass it changes nothing.
            remove->reset(Db::ResetScope::CLEAR_BINDINGS);
            remove->bind_rowid(0, id);
            remove->exec();
          }
          return TransactionOutcome::COMMIT;
        });
  } catch (const Glib::Error& error) {
    HLOG_DEBUG("Error fixing up contacts table: %s", error.what().c_str());
  }
}

// Replaces the stored attachments of each whole message with those parsed anew from its header and
// body. The order for one message is parse, delete, save: a message that does not parse is skipped
// before its old attachments are touched.
void Database::post_upgrade_rebuild_attachments() {
  auto data_dir = get_db_file()->get_parent();
  try {
    get_master_connection()->exec_transaction(
        TransactionType::IMMEDIATE, [&](Connection& cx, const Cancellable&) {
          auto result = whole_messages(cx);
          // Without a whole message no attachment changes, so the search rows are kept as well.
          if (result->get_finished()) return TransactionOutcome::COMMIT;
          for (; !result->get_finished(); result->next()) {
            int64_t id = result->rowid_at(0);
            std::shared_ptr<RFC822::Message> message;
            try {
              message = message_of(*result);
            } catch (const Glib::Error& error) {
              if (error.domain() == Mirel::database_error_quark()) throw;
              HLOG_DEBUG("Error decoding message: %s", error.what().c_str());
              continue;
            }
            auto parts = message->get_attachments(Mime::DispositionType::UNSPECIFIED);
            try {
              // The old attachments must go before the new ones are saved, or the message would
              // list both. If the delete fails, the message is skipped for the same reason.
              Folder::do_delete_attachments(cx, data_dir, id);
            } catch (const Glib::Error& error) {
              HLOG_DEBUG("Error deleting existing attachments: %s", error.what().c_str());
              continue;
            }
            try {
              Folder::do_save_attachments(cx, data_dir, id, parts, {});
            } catch (const Glib::Error& error) {
              // As in the parsing step above, a database error ends the whole transaction, while
              // any other error is logged and the next message follows.
              if (error.domain() == Mirel::database_error_quark()) throw;
              HLOG_DEBUG("Error saving attachments: %s", error.what().c_str());
            }
          }
          // The indexed attachment text may describe attachments that were just replaced, so the
          // index is emptied in the same transaction.
          cx.exec("DELETE FROM MessageSearchTable");
          return TransactionOutcome::COMMIT;
        });
  } catch (const Glib::Error& error) {
    HLOG_DEBUG("Error rebuilding attachments during upgrade to database schema 22: %s", error.what().c_str());
  }
}

}  // namespace Mirel::ImapDB
