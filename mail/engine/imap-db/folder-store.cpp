// Storing emails fetched from the server: each becomes a new message row or is merged into the row of
// a message the account already holds, with its location, attachment rows and files, search row and
// harvested contacts, in transactions of 25 emails. Each email is stored under a savepoint of its
// own, so an email that cannot be stored is left out without costing the others of its chunk. The
// texts of the search rows are taken in the chunk's transaction; the rows are staged on the database,
// which writes them into the index later.
#include <gmime/gmime.h>

#include <algorithm>
#include <functional>
#include <map>

#include "common/awaiters.h"
#include "common/log.h"
#include "common/printf.h"
#include "mail/engine/api/contact-store.h"
#include "mail/engine/api/contact.h"
#include "mail/engine/api/email.h"
#include "mail/engine/api/engine-error.h"
#include "mail/engine/api/folder-path.h"
#include "mail/engine/db/connection.h"
#include "mail/engine/db/database-error.h"
#include "mail/engine/db/result.h"
#include "mail/engine/db/statement.h"
#include "mail/engine/imap-db/attachment.h"
#include "mail/engine/imap-db/database.h"
#include "mail/engine/imap-db/folder.h"
#include "mail/engine/imap-db/location-sql.h"
#include "mail/engine/imap-db/message-addresses.h"
#include "mail/engine/imap-db/message-row.h"
#include "mail/engine/imap/api/imap-email-flags.h"
#include "mail/engine/imap/api/imap-email-properties.h"
#include "mail/engine/imap/api/imap-folder-properties.h"
#include "mail/engine/imap/message/imap-db-email-identifier.h"
#include "mail/engine/imap/message/message-flags.h"
#include "mail/engine/memory/buffer.h"
#include "mail/engine/mime/mime-content-disposition.h"
#include "mail/engine/mime/mime-content-type.h"
#include "mail/engine/mime/mime-disposition-type.h"
#include "mail/engine/rfc822/rfc822-message-id.h"
#include "mail/engine/rfc822/rfc822-message.h"
#include "mail/engine/rfc822/rfc822-utils.h"

namespace Mirel::ImapDB {

using Db::Connection;
using Cancellable = Glib::RefPtr<Gio::Cancellable>;

namespace {

// A larger chunk holds the write lock longer; a smaller one means more commits and more pauses
// between them.
constexpr size_t CHUNK_SIZE = 25;

// True when the whole group is there: for header and body together, a message with the header
// alone does not pass.
bool has(EmailField fields, EmailField group) { return EmailFieldUtil::is_all_set(fields, group); }

// Unknown flags count as read, so a message stored without flags adds nothing to an unread count.
bool says_unread(const std::shared_ptr<Mirel::EmailFlags>& flags) { return flags && flags->is_unread(); }

// Stores an absent value as NULL, which keeps it apart from an empty string.
void bind_text(Db::Statement& stmt, int index, const std::optional<std::string>& text) {
  if (text)
    stmt.bind_string(index, *text);
  else
    stmt.bind_null(index);
}

std::optional<std::string> searchable(const std::shared_ptr<RFC822::MailboxAddresses>& list) {
  if (!list) return std::nullopt;
  return list->to_searchable_string();
}

// Errors that end the chunk: the database's own and a cancellation. Anything else concerns one
// email only.
bool ends_chunk(const Glib::Error& err) {
  return err.domain() == Mirel::database_error_quark() ||
         (err.domain() == G_IO_ERROR && err.code() == G_IO_ERROR_CANCELLED);
}

// The bytes to store for an attachment. An ordinary part is written with its transfer encoding
// undone; an attached message is written out as message source. A part without content gives an
// empty string. The byte array belongs to the memory stream, so it is copied before the stream is
// released.
std::string decoded_content(GMimeObject* part) {
  auto stream = Mime::adopt(g_mime_stream_mem_new());
  if (GMIME_IS_PART(part)) {
    if (GMimeDataWrapper* wrapper = g_mime_part_get_content(GMIME_PART(part)))
      g_mime_data_wrapper_write_to_stream(wrapper, stream.get());
  } else if (GMIME_IS_MESSAGE_PART(part)) {
    if (GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(part)))
      g_mime_object_write_to_stream(GMIME_OBJECT(inner), nullptr, stream.get());
  }
  GByteArray* array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream.get()));
  return std::string(reinterpret_cast<const char*>(array->data), array->len);
}

// The default writer for attachment files, replacing a file already at that path. Empty content
// still produces an empty file. Closing explicitly lets a failure that shows up at close raise
// here, so the caller treats the file as not saved.
void write_file(const Glib::RefPtr<Gio::File>& file, const std::string& bytes) {
  auto out = file->replace(std::string(), false, Gio::FILE_CREATE_REPLACE_DESTINATION);
  gsize written = 0;
  if (!bytes.empty()) out->write_all(bytes.data(), bytes.size(), written);
  out->flush();
  out->close();
}

// One UPDATE of one row, setting every column given: SQLite rewrites the whole record, body included,
// on each UPDATE, and the index takes one as a delete and an insert, flushing its pending terms at a
// second UPDATE of the same row.
class RowUpdate {
 public:
  using Bind = std::function<void(Db::Statement&, int)>;

  // Each assignment must contain exactly one "?", because the binding at position i is applied to
  // placeholder i. Setting subject and then rfc822_size gives "subject=?, rfc822_size=?" with
  // indexes 0 and 1, and exec binds the key at 2.
  void set(std::string assignment, Bind bind) {
    if (!assignments_.empty()) assignments_ += ", ";
    assignments_ += assignment;
    binds_.push_back(std::move(bind));
  }
  // The value moves into the binding and lives there until exec. The column name goes into the SQL
  // text, so it has to be a fixed name from the code.
  void text(const char* column, std::optional<std::string> value) {
    set(Halcyra::format("%s=?", column),
        [value = std::move(value)](Db::Statement& s, int i) { bind_text(s, i, value); });
  }
  void int64(const char* column, int64_t value) {
    set(Halcyra::format("%s=?", column), [value](Db::Statement& s, int i) { s.bind_int64(i, value); });
  }
  void buffer(const char* column, std::shared_ptr<const Memory::Buffer> value) {
    set(Halcyra::format("%s=?", column), [value = std::move(value)](Db::Statement& s, int i) {
      s.bind_string_buffer(i, std::const_pointer_cast<Memory::Buffer>(value));
    });
  }
  bool empty() const { return binds_.empty(); }

  // Needs at least one assignment, since an UPDATE without any is not valid SQL. merge_message_row
  // meets this by setting the fields column first.
  void exec(Connection& cx, const char* table, const char* key, int64_t id, const Cancellable& c) const {
    auto stmt = cx.prepare(Halcyra::format("UPDATE %s SET %s WHERE %s=?", table, assignments_.c_str(), key));
    int index = 0;
    for (const auto& bind : binds_) bind(*stmt, index++);
    stmt->bind_rowid(index, id);
    stmt->exec(c);
  }

 private:
  std::string assignments_;
  std::vector<Bind> binds_;
};

}  // namespace

// What storing one email gave.
struct Folder::StoreOutcome {
  bool created = false;
  // What the row held before this store, NONE for a new row. The completion notice compares it
  // with post_fields.
  EmailField pre_fields = EmailField::NONE;
  EmailField post_fields = EmailField::NONE;
  // -1, 0 or 1. It is added to the folder's row inside the transaction and to the folder's
  // properties in memory after the commit.
  int unread_change = 0;
  std::vector<std::shared_ptr<Contact>> contacts;
  // The id with the message row filled in. It replaces the id of the caller's email once the chunk
  // is committed.
  std::shared_ptr<EmailIdentifier> id;
};

// A message row that an incoming email turned out to match.
struct Folder::Duplicate {
  int64_t message_id;
  // The UID the message has in this folder if it is already here, otherwise the incoming email's
  // UID, which may be null.
  std::shared_ptr<Imap::UID> uid;
  bool marked_removed = false;
  // Whether this folder already has a location for the message. If not, one is inserted; if so, a
  // full merge leaves the unread count alone.
  bool associated = false;
};

// Everything a chunk's transaction hands on to the steps after its commit. The transaction body
// starts it afresh, so a repeated run leaves nothing of the earlier one behind.
struct Folder::ChunkResult {
  // Per email of the chunk: stored (with its outcome) or left out.
  std::vector<std::optional<StoreOutcome>> outcomes;
  // Emails that became complete through this store; one whose row was complete before is not
  // listed.
  IdList complete_ids;
  std::vector<std::shared_ptr<Contact>> contacts;
  int unread_sum = 0;
  std::vector<SearchIndexRow> search_rows;
  // By position in the chunk: the emails read back whole.
  std::map<size_t, std::shared_ptr<Email>> loaded;
};

// The steps of storing, as members of one helper so they share the folder and the connection.
struct FolderStoreSteps {
  // References into the running transaction, so the helper must not outlive it. It is built by
  // listing initial values in member order, which means that adding or moving a member changes
  // what the initialiser in create_or_merge_and_load_async fills.
  const Folder& folder;
  Connection& cx;
  const Cancellable& cancellable;

  using Outcome = Folder::StoreOutcome;
  using Duplicate = Folder::Duplicate;

  // The index rows of the chunk's emails, staged after its commit.
  std::vector<SearchIndexRow> search_rows;

  Glib::RefPtr<Gio::File> data_dir() const { return folder.get_data_dir(); }

  // The row's unread count is the server's, taken together with its UIDNEXT: a message below that UID
  // is in the count already, and storing it must not count it again.
  std::optional<int64_t> counted_uid_next;
  // With a UIDNEXT of 120, UID 119 is in the server's count and UID 120 is not. A missing UID or
  // an unknown UIDNEXT answers false, so the message is then counted here.
  bool counted_by_server(const std::shared_ptr<Imap::UID>& uid) {
    // Read once and kept for the life of the helper, which is one run of a chunk. An absent value
    // is kept as -1, so it is not queried again for each email.
    if (!counted_uid_next) {
      auto stmt = cx.prepare("SELECT uid_next FROM FolderTable WHERE id=?");
      stmt->bind_rowid(0, folder.get_folder_id());
      auto result = stmt->exec(cancellable);
      counted_uid_next = result->get_finished() || result->is_null_at(0) ? -1 : result->int64_at(0);
    }
    return uid && *counted_uid_next > 0 && uid->get_value() < *counted_uid_next;
  }

  // Looks for the message first by its UID in this folder, then across the account by internal
  // date and size. Having no match and being unable to tell both give nullopt, which leads the
  // caller to create a new row.
  std::optional<Duplicate> search_for_duplicates(const Email& email, const EmailIdentifier& id) {
    // Locations marked for removal count too: the UID is taken in this folder even then, and
    // storing the email as new would add a second location for it.
    if (id.get_uid()) {
      if (auto loc = folder.do_get_location_for_uid(
              cx, *id.get_uid(), Folder::ListFlags::INCLUDE_MARKED_FOR_REMOVE, cancellable))
        return Duplicate{loc->message_id, loc->uid, loc->marked_removed, true};
    }
    if (!has(email.get_fields(), EmailField::PROPERTIES)) {
      HLOG_DEBUG("Unable to detect duplicates for %s (%s available)", id.to_string().c_str(),
                 EmailFieldUtil::to_list_string(email.get_fields()).c_str());
      return std::nullopt;
    }
    // Properties of another kind, or with a part missing, leave the date empty or the size at -1.
    // Both are refused below, because comparing on half of the key would match unrelated messages.
    auto props = std::dynamic_pointer_cast<Imap::EmailProperties>(email.get_properties());
    std::string internaldate =
        props && props->get_internaldate() ? props->get_internaldate()->serialize() : "";
    int64_t size = props && props->get_rfc822_size() ? props->get_rfc822_size()->get_value() : -1;
    if (internaldate.empty() || size < 0) {
      HLOG_DEBUG("Unable to detect duplicates for %s (%s available but invalid)", id.to_string().c_str(),
                 EmailFieldUtil::to_list_string(email.get_fields()).c_str());
      return std::nullopt;
    }
    // Date and size alone can match two different messages; where both sides know their Message-ID,
    // it must match too.
    // A message this folder already holds under another UID is a different message that happens to
    // share date and size (two mails delivered in one second), not this one.
    auto stmt = cx.prepare(LocationSql::DUPLICATE_CANDIDATES);
    stmt->bind_string(0, internaldate).bind_int64(1, size).bind_rowid(2, folder.get_folder_id());
    // An email without a UID binds -1, which no message has as its UID.
    stmt->bind_int64(3, id.get_uid() ? id.get_uid()->get_value() : -1);
    std::optional<std::string> wanted;
    if (email.get_message_id()) wanted = email.get_message_id()->get_value();
    int64_t candidate = -1;
    int matches = 0;
    for (auto result = stmt->exec(cancellable); !result->get_finished(); result->next(cancellable)) {
      const char* stored = result->string_at(1);
      // The Message-IDs decide when both sides have one. If either is missing, date and size are
      // taken as enough.
      if (wanted && stored && *wanted != stored) continue;
      // The first match is used; the others are counted for the log message alone.
      if (matches++ == 0) candidate = result->rowid_at(0);
    }
    if (candidate == -1) return std::nullopt;
    if (matches > 1)
      HLOG_DEBUG("Warning: multiple messages with the same internaldate (%s) and size (%lld) in %s",
                 internaldate.c_str(), static_cast<long long>(size), folder.to_string().c_str());
    // The candidate may be known through another folder. This tells whether it also has a location
    // here, and if so its UID and marker are taken from that row.
    auto loc = cx.prepare(
        "SELECT ordering, remove_marker FROM MessageLocationTable WHERE message_id=? AND folder_id=?");
    loc->bind_rowid(0, candidate).bind_rowid(1, folder.get_folder_id());
    auto result = loc->exec(cancellable);
    if (!result->get_finished())
      return Duplicate{candidate, Imap::UID::create(result->int64_at(0)), result->bool_at(1), true};
    return Duplicate{candidate, id.get_uid(), false, false};
  }

  // The UID is what the ordering column holds, so a location cannot be made without one. This
  // serves new rows and also messages found through another folder, which then share one message
  // row between the folders.
  void associate_with_folder(int64_t message_id, const std::shared_ptr<Imap::UID>& uid) {
    if (!uid)
      raise_engine_error(EngineError::INVALID_ARGUMENT,
                         Halcyra::format("No UID for message %lld in %s", static_cast<long long>(message_id),
                                         folder.to_string().c_str()));
    auto stmt =
        cx.prepare("INSERT INTO MessageLocationTable (message_id, folder_id, ordering) VALUES (?, ?, ?)");
    stmt->bind_rowid(0, message_id).bind_rowid(1, folder.get_folder_id()).bind_int64(2, uid->get_value());
    stmt->exec(cancellable);
  }

  bool save_attachments(int64_t message_id, const std::vector<Mime::GRef<GMimePart>>& parts) {
    return Folder::do_save_attachments(cx, data_dir(), message_id, parts, cancellable, folder.file_writer_);
  }

  // Saves the attachments of an email that has header and body. A message whose attachment file could
  // not be written keeps its row without the body group, so a later body fetch saves them again.
  bool save_email_attachments(int64_t message_id, const Email& email) {
    std::shared_ptr<RFC822::Message> message;
    try {
      message = email.get_message();
    } catch (const Glib::Error& err) {
      if (ends_chunk(err)) throw;
      HLOG_DEBUG("Unable to parse %s for its attachments: %s", email.get_id()->to_string().c_str(),
                 err.what().c_str());
      // A message that cannot be parsed has no attachments to extract. Reporting success leaves
      // its body group set, so it is not fetched again just to fail the same way.
      return true;
    }
    if (save_attachments(message_id, message->get_attachments(Mime::DispositionType::UNSPECIFIED)))
      return true;
    // Clears the body bit alone; the body column is not touched. Callers must also drop the bit
    // from the fields they go on to write or report, or the message would pass as complete.
    auto stmt = cx.prepare("UPDATE MessageTable SET fields = fields & ? WHERE id=?");
    stmt->bind_uint(0, unsigned(~EmailField::BODY)).bind_rowid(1, message_id);
    stmt->exec(cancellable);
    return false;
  }

  // Inserts the message row first, because its id is needed for the location, the attachments and
  // the search row. Everything runs under the email's savepoint, so an error at a later step takes
  // the earlier inserts back with it.
  void create_new(const std::shared_ptr<Email>& email_ref, const EmailIdentifier& id, Outcome& outcome) {
    const Email& email = *email_ref;
    if (!id.get_uid())
      raise_engine_error(EngineError::INVALID_ARGUMENT,
                         Halcyra::format("No UID for new message %s in %s", id.to_string().c_str(),
                                         folder.to_string().c_str()));
    auto row = MessageRow::create_from_email(email);
    auto stmt = cx.prepare(
        "INSERT INTO MessageTable (fields, date_field, date_time_t, from_field, sender, reply_to, to_field, "
        "cc, "
        "bcc, message_id, in_reply_to, reference_ids, subject, header, body, preview, flags, internaldate, "
        "internaldate_time_t, rfc822_size) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
        "?)");
    // The indexes follow the column list above, 0 for fields to 19 for rfc822_size. A column added
    // in the middle shifts every binding after it.
    stmt->bind_uint(0, unsigned(row->fields));
    bind_text(*stmt, 1, row->date);
    stmt->bind_int64(2, row->date_time_t);
    bind_text(*stmt, 3, row->from);
    bind_text(*stmt, 4, row->sender);
    bind_text(*stmt, 5, row->reply_to);
    bind_text(*stmt, 6, row->to);
    bind_text(*stmt, 7, row->cc);
    bind_text(*stmt, 8, row->bcc);
    bind_text(*stmt, 9, row->message_id);
    bind_text(*stmt, 10, row->in_reply_to);
    bind_text(*stmt, 11, row->references);
    bind_text(*stmt, 12, row->subject);
    stmt->bind_string_buffer(13, std::const_pointer_cast<Memory::Buffer>(row->header));
    stmt->bind_string_buffer(14, std::const_pointer_cast<Memory::Buffer>(row->body));
    bind_text(*stmt, 15, row->preview);
    bind_text(*stmt, 16, row->email_flags);
    bind_text(*stmt, 17, row->internaldate);
    stmt->bind_int64(18, row->internaldate_time_t);
    stmt->bind_int64(19, row->rfc822_size);
    int64_t message_id = stmt->exec_insert(cancellable);
    outcome.id = EmailIdentifier::create(message_id, id.get_uid());
    associate_with_folder(message_id, id.get_uid());

    // Starts as what the email brought and loses the body if an attachment file failed, which
    // keeps the email out of the completion notice.
    outcome.post_fields = email.get_fields();
    if (has(email.get_fields(), EmailField::HEADER | EmailField::BODY)) {
      if (!save_email_attachments(message_id, email))
        outcome.post_fields = outcome.post_fields & ~EmailField::BODY;
      // The stored attachments join the record, so their names are searchable from the start.
      if (email.get_attachments().empty()) folder.do_add_attachments(cx, email_ref, message_id, cancellable);
    }
    // Has to come after the attachments were added to the email, since the search row takes their
    // names from it.
    search_rows.push_back(Folder::make_search_row(message_id, email));
    auto addresses = MessageAddresses::create_from_email(folder.account_owner_email_, email);
    // The contacts go into the database here, within the savepoint, and are also passed out so the
    // contact store hears of them after the commit.
    for (const auto& contact : addresses->get_contacts()) do_update_contact(cx, *contact, cancellable);
    outcome.contacts = addresses->get_contacts();
    outcome.created = true;
    // An unread message adds one unless the server's figure already includes it: with a UIDNEXT of
    // 120, an unread UID 115 gives 0 and an unread UID 120 gives 1.
    outcome.unread_change = says_unread(email.get_email_flags()) && !counted_by_server(id.get_uid()) ? 1 : 0;
  }

  // The short way for an email that carries flags and nothing else: header and body are not loaded
  // and no search row is staged. outcome.id must be set beforehand, as the flags are written
  // through it. Unlike in merge_email, a change on a message this folder already holds does alter
  // the unread count.
  void merge_email_flags(const Email& email, const Duplicate& dup, Outcome& outcome) {
    // Receives all the groups stored for the message, while the row itself is loaded with the
    // flags alone.
    EmailField pre = EmailField::NONE;
    auto row = Folder::do_fetch_message_row(cx, dup.message_id, EmailField::FLAGS, &pre, cancellable);
    outcome.pre_fields = pre;
    auto stored = row->get_generic_email_flags();
    auto fresh = Imap::EmailFlags::from_api_email_flags(email.get_email_flags());
    // Compared by value when both exist; with one missing, the pointer comparison is true just
    // when both are.
    bool equal = stored && fresh ? *stored == *fresh : stored == fresh;
    if (equal) {
      outcome.post_fields = pre;
      return;
    }
    bool was_unread = says_unread(stored), now_unread = says_unread(fresh);
    // Read to unread gives 1, unread to read gives -1. Stored flags that are missing count as
    // read, so learning that such a message is unread gives 1.
    outcome.unread_change = now_unread == was_unread ? 0 : (now_unread ? 1 : -1);
    if (fresh) folder.do_set_email_flags(cx, {{outcome.id, fresh}}, cancellable);
    outcome.post_fields = pre | EmailField::FLAGS;
  }

  // The groups written and their contacts; adds the flags' share to the unread change.
  EmailField merge_message_row(const MessageRow& row, int& unread_change,
                               std::vector<std::shared_ptr<Contact>>& contacts) {
    // Read again and not taken from the earlier load, because save_email_attachments may have
    // cleared the body bit in the meantime.
    auto fetch = cx.prepare("SELECT fields FROM MessageTable WHERE id=?");
    fetch->bind_rowid(0, row.id);
    auto result = fetch->exec(cancellable);
    if (result->get_finished())
      raise_engine_error(EngineError::NOT_FOUND, Halcyra::format("No message with ID %lld found in database",
                                                                 static_cast<long long>(row.id)));
    auto stored = EmailField(result->uint_at(0));
    auto fields = row.fields;
    // The groups the row has and the database lacks, plus the flags whenever they are given, since
    // flags change while the other groups stay as first stored. With the header stored and header,
    // body and flags in the row, this leaves body and flags.
    auto new_fields =
        EmailField((uint32_t(stored) ^ uint32_t(fields)) & uint32_t(fields)) | (fields & EmailField::FLAGS);
    if (new_fields == EmailField::NONE) return new_fields;

    RowUpdate update;
    // Adds bits to the stored mask instead of replacing it, so groups not mentioned here stay
    // recorded.
    update.set("fields = fields | ?",
               [new_fields](Db::Statement& s, int i) { s.bind_uint(i, unsigned(new_fields)); });
    // From here on, a group's columns are written together or not at all, in keeping with its
    // single entry in the fields mask.
    if (has(new_fields, EmailField::DATE)) {
      update.text("date_field", row.date);
      update.int64("date_time_t", row.date_time_t);
    }
    if (has(new_fields, EmailField::ORIGINATORS)) {
      update.text("from_field", row.from);
      update.text("sender", row.sender);
      update.text("reply_to", row.reply_to);
    }
    if (has(new_fields, EmailField::RECEIVERS)) {
      update.text("to_field", row.to);
      update.text("cc", row.cc);
      update.text("bcc", row.bcc);
    }
    if (has(new_fields, EmailField::REFERENCES)) {
      update.text("message_id", row.message_id);
      update.text("in_reply_to", row.in_reply_to);
      update.text("reference_ids", row.references);
    }
    if (has(new_fields, EmailField::SUBJECT)) update.text("subject", row.subject);
    if (has(new_fields, EmailField::HEADER)) update.buffer("header", row.header);
    if (has(new_fields, EmailField::BODY)) update.buffer("body", row.body);
    if (has(new_fields, EmailField::PREVIEW)) update.text("preview", row.preview);
    if (has(new_fields, EmailField::FLAGS)) {
      // Must be read before the UPDATE below overwrites the flags.
      auto stored_flags = Folder::do_get_email_flags_single(cx, row.id, cancellable);
      bool now_unread = says_unread(row.get_generic_email_flags());
      // Flags that differ give 1 or -1. Unread before and after still gives 1, which is right for
      // a message just joining this folder; merge_email resets it to 0 where the folder held the
      // message already.
      if (stored_flags && stored_flags->is_unread() != now_unread)
        unread_change += now_unread ? 1 : -1;
      else if (now_unread)
        unread_change += 1;
      update.text("flags", row.email_flags);
    }
    if (has(new_fields, EmailField::PROPERTIES)) {
      update.text("internaldate", row.internaldate);
      update.int64("internaldate_time_t", row.internaldate_time_t);
      update.int64("rfc822_size", row.rfc822_size);
    }
    update.exec(cx, "MessageTable", "id", row.id, cancellable);

    // Taken from the merged row, so addresses stored earlier are included with the new ones.
    auto addresses = MessageAddresses::create_from_row(folder.account_owner_email_, row);
    for (const auto& contact : addresses->get_contacts()) do_update_contact(cx, *contact, cancellable);
    contacts = addresses->get_contacts();
    return new_fields;
  }

  // The row of a message merged with `new_fields`: the columns those change, over a row the index holds;
  // none when they change no column.
  void add_merged_search_row(int64_t message_id, EmailField new_fields, const Email& email) {
    using Column = SearchIndexRow::Column;
    auto bit = [](Column column) { return 1u << column; };
    unsigned columns = 0;
    // These columns come from the parsed message, so they can be filled once both halves are
    // there. A body arriving for a stored header qualifies; a header without a body changes
    // nothing here.
    if (EmailFieldUtil::is_any_set(new_fields, EmailField::HEADER | EmailField::BODY) &&
        has(email.get_fields(), EmailField::HEADER | EmailField::BODY))
      columns |= bit(Column::BODY) | bit(Column::ATTACHMENT) | bit(Column::RECEIVERS);
    if (has(new_fields, EmailField::SUBJECT)) columns |= bit(Column::SUBJECT);
    if (has(new_fields, EmailField::ORIGINATORS)) columns |= bit(Column::FROM_FIELD);
    // The receivers group feeds cc and bcc. The RECEIVERS column is read from the parsed message
    // and so belongs to the header and body case above.
    if (has(new_fields, EmailField::RECEIVERS)) columns |= bit(Column::CC) | bit(Column::BCC);
    // New flags, for instance, touch no searchable text, and nothing is staged for them.
    if (!columns) return;
    // The row is built with all its columns, and the mask tells which of them to write over the
    // indexed row.
    auto row = Folder::make_search_row(message_id, email);
    row.update_columns = columns;
    search_rows.push_back(std::move(row));
  }

  // Merges an email into a stored message: load, merge in memory, extract attachments if the
  // content has just become whole, write the new groups, then stage the search columns. The unread
  // change is settled last, because it depends on whether this folder had the message before.
  void merge_email(const Email& email, const Duplicate& dup, Outcome& outcome) {
    const auto fields = email.get_fields();
    EmailField pre = EmailField::NONE;
    // Header and body are loaded even when the email does not bring them: a body arriving alone
    // needs the stored header before the message can be parsed for attachments and search text.
    auto row = Folder::do_fetch_message_row(
        cx, dup.message_id, fields | EmailField::HEADER | EmailField::BODY, &pre, cancellable);
    outcome.pre_fields = pre;
    // Remembered before the merge adds the email's fields to the row; the tests below ask what was
    // there beforehand.
    const auto loaded = row->fields;
    outcome.post_fields = fields | pre;
    row->merge_from_remote(email);
    if (fields == EmailField::NONE) return;
    // Nothing new came, so the row is not rewritten. What remains is the unread state, which
    // matters to a folder the message is just joining.
    if (EmailFieldUtil::is_all_set(loaded, fields) && !has(fields, EmailField::FLAGS)) {
      outcome.unread_change =
          says_unread(Folder::do_get_email_flags_single(cx, dup.message_id, cancellable)) ? 1 : 0;
    } else {
      auto merged = row->to_email(outcome.id);
      bool had_content = has(loaded, EmailField::HEADER | EmailField::BODY);
      // Attachments are extracted at the moment header and body are first both present: a stored
      // header with an arriving body qualifies, a message that already had both does not.
      if (!had_content && has(merged->get_fields(), EmailField::HEADER | EmailField::BODY)) {
        // Attachments saved by an earlier attempt whose body was not kept go first.
        Folder::do_delete_attachments(cx, data_dir(), dup.message_id);
        // The body is taken out of the row's fields so merge_message_row does not set the bit
        // again, and out of the outcome so the message is not announced as complete.
        if (!save_email_attachments(dup.message_id, *merged)) {
          row->fields = row->fields & ~EmailField::BODY;
          outcome.post_fields = outcome.post_fields & ~EmailField::BODY;
        }
      }
      // Puts the stored attachments on the merged email, whose names the search row then picks up.
      // The email is changed in place, so the return value is not needed.
      folder.do_add_attachments(cx, merged, dup.message_id, cancellable);
      int unread = 0;
      std::vector<std::shared_ptr<Contact>> contacts;
      auto new_fields = merge_message_row(*row, unread, contacts);
      outcome.unread_change += unread;
      outcome.contacts = std::move(contacts);
      add_merged_search_row(dup.message_id, new_fields, *merged);
    }
    // A message this folder already holds is already in its unread count, which the server's STATUS
    // gives: learning its flags later (a row discovered without them) must not count it a second time.
    if (dup.associated) outcome.unread_change = 0;
  }

  // Stores one email by the route that fits: create, full merge or flags alone. It raises on
  // failure and relies on the caller's savepoint to undo what was already written.
  Outcome create_or_merge_email(const std::shared_ptr<Email>& email) {
    Outcome outcome;
    auto id = std::dynamic_pointer_cast<EmailIdentifier>(email->get_id());
    // The email must come fresh from the server, with an id that names no message row yet. That is
    // why the caller replaces ids only after the commit: a repeated run would otherwise be refused
    // here.
    if (!id || id->get_message_id() != EmailIdentifier::NO_MESSAGE_ID)
      raise_engine_error(EngineError::INVALID_ARGUMENT,
                         Halcyra::format("Cannot store %s in %s: not a fetched email without a row",
                                         email->get_id() ? email->get_id()->to_string().c_str() : "(none)",
                                         folder.to_string().c_str()));
    if (auto dup = search_for_duplicates(*email, *id)) {
      if (!dup->associated) associate_with_folder(dup->message_id, dup->uid);
      outcome.id = EmailIdentifier::create(dup->message_id, id->get_uid());
      // Exactly the flags and no other group; flags together with anything else take the full
      // merge.
      if (email->get_fields() == EmailField::FLAGS)
        merge_email_flags(*email, *dup, outcome);
      else
        merge_email(*email, *dup, outcome);
      // A message of another folder that joins this one counts as new here.
      if (!dup->associated && outcome.unread_change > 0 && counted_by_server(id->get_uid()))
        outcome.unread_change = 0;
    } else {
      create_new(email, *id, outcome);
    }
    return outcome;
  }
};

// For each part the row is inserted first, as its id goes into the file's path, and then the file
// is written. A file that fails takes its own row back out and makes the result false, while the
// remaining parts are still tried. Database errors outside the cleanup of the pending-deletion
// table end the whole call.
bool Folder::do_save_attachments(Connection& cx, const Glib::RefPtr<Gio::File>& data_dir, int64_t message_id,
                                 const std::vector<Mime::GRef<GMimePart>>& parts,
                                 const Cancellable& cancellable, const FileWriter& writer,
                                 bool with_content_ids) {
  bool all_saved = true;
  for (const auto& ref : parts) {
    // The vector is typed as GMimePart, but attached messages come through it too, hence the type
    // checks below before part functions are used.
    GMimeObject* part = GMIME_OBJECT(ref.get());
    GMimeContentType* gtype = g_mime_object_get_content_type(part);
    std::string mime_type =
        gtype ? Mime::ContentType::create_from_gmime(gtype)->get_mime_type() : "application/octet-stream";
    GMimeContentDisposition* gdisp = g_mime_object_get_content_disposition(part);
    std::optional<std::string> disposition;
    if (gdisp && g_mime_content_disposition_get_disposition(gdisp))
      disposition = g_mime_content_disposition_get_disposition(gdisp);
    const char* content_id = g_mime_object_get_content_id(part);
    const char* description =
        GMIME_IS_PART(part) ? g_mime_part_get_content_description(GMIME_PART(part)) : nullptr;
    std::string filename = Attachment::safe_file_name(
        GMIME_IS_PART(part) ? RFC822::Utils::get_clean_attachment_filename(GMIME_PART(part))
                            : std::optional<std::string>());
    std::string bytes = decoded_content(part);
    auto type = Mime::DispositionTypeUtil::deserialize(disposition);
    // A part that does not state its disposition is recorded as an attachment.
    if (type == Mime::DispositionType::UNSPECIFIED) type = Mime::DispositionType::ATTACHMENT;

    // Files older than the content id and description columns get rows without them.
    auto insert = cx.prepare(
        with_content_ids ? "INSERT INTO MessageAttachmentTable (message_id, filename, mime_type, filesize, "
                           "disposition, content_id, description) VALUES (?, ?, ?, ?, ?, ?, ?)"
                         : "INSERT INTO MessageAttachmentTable (message_id, filename, mime_type, filesize, "
                           "disposition) VALUES (?, ?, ?, ?, ?)");
    insert->bind_rowid(0, message_id)
        .bind_string(1, filename)
        .bind_string(2, mime_type)
        .bind_uint(3, unsigned(bytes.size()))
        .bind_int(4, int(type));
    if (with_content_ids) insert->bind_string(5, content_id).bind_string(6, description);
    int64_t attachment_id = insert->exec_insert(cancellable);
    auto file = Attachment::generate_file(data_dir, message_id, attachment_id, filename);
    auto path = file->get_path();

    try {
      // Paths in the database are relative to the account folder, so a moved account keeps them.
      auto pending = cx.prepare("DELETE FROM DeleteAttachmentFileTable WHERE filename=?");
      pending->bind_string(0, data_dir->get_relative_path(file));
      pending->exec(cancellable);
    } catch (const Glib::Error& err) {
      // Of the errors that end a chunk, this lets a cancellation through and swallows the
      // database's own: failing to clear the entry is not a reason to lose the attachment.
      if (ends_chunk(err) && err.domain() != Mirel::database_error_quark()) throw;
      HLOG_DEBUG("Unable to delete from DeleteAttachmentFileTable: %s", err.what().c_str());
    }

    HLOG_DEBUG("Saving attachment to %s", path.c_str());
    try {
      // An existing directory is fine. Any other failure goes to the outer handler and counts as a
      // file that could not be written.
      try {
        file->get_parent()->make_directory_with_parents();
      } catch (const Gio::Error& err) {
        if (err.code() != Gio::Error::EXISTS) throw;
      }
      // A writer set on the folder takes the place of write_file; an error it raises is handled in
      // the same way.
      if (writer)
        writer(file, bytes);
      else
        write_file(file, bytes);
    } catch (const Glib::Error& err) {
      HLOG_WARNING("Failed to save attachment %s: %s", path.c_str(), err.what().c_str());
      // Removes whatever part of the file was written. If that fails too it is merely logged,
      // since the attachment has been given up already.
      try {
        if (file->query_exists()) file->remove();
      } catch (const Glib::Error& del) {
        HLOG_DEBUG("Error attempting to delete partial attachment %s: %s", path.c_str(), del.what().c_str());
      }
      // A row must not name a file that was not saved. This stands outside the inner try, so a
      // database error here does reach the caller.
      auto remove = cx.prepare("DELETE FROM MessageAttachmentTable WHERE id=?");
      remove->bind_rowid(0, attachment_id);
      remove->exec(cancellable);
      all_saved = false;
    }
  }
  return all_saved;
}

// Loads the requested groups of one message, and raises if there is no such row. `stored_fields`,
// which may be null, receives every group the row holds, so a caller can ask for little and still
// learn what is stored.
std::shared_ptr<MessageRow> Folder::do_fetch_message_row(Connection& cx, int64_t message_id,
                                                         EmailField requested, EmailField* stored_fields,
                                                         const Cancellable& cancellable) {
  auto stmt = cx.prepare("SELECT " + MessageRow::select_columns(requested) + " FROM MessageTable WHERE id=?");
  stmt->bind_rowid(0, message_id);
  auto result = stmt->exec(cancellable);
  if (result->get_finished())
    raise_engine_error(EngineError::NOT_FOUND, Halcyra::format("No message ID %lld found in database",
                                                               static_cast<long long>(message_id)));
  // Relies on select_columns placing the fields mask second, at index 1.
  if (stored_fields) *stored_fields = EmailField(result->uint_at(1));
  return MessageRow::create_from_result(requested, *result);
}

namespace {

// Builds attachment objects from the rows, in order of id. A message without any gives nullopt
// instead of an empty list.
std::optional<std::vector<std::shared_ptr<Mirel::Attachment>>> list_attachments(
    Connection& cx, const Glib::RefPtr<Gio::File>& data_dir, int64_t message_id,
    const Cancellable& cancellable) {
  auto stmt = cx.prepare(
      "SELECT id, filename, mime_type, filesize, disposition, content_id, description FROM "
      "MessageAttachmentTable "
      "WHERE message_id = ? ORDER BY id");
  stmt->bind_rowid(0, message_id);
  std::vector<std::shared_ptr<Mirel::Attachment>> out;
  for (auto r = stmt->exec(cancellable); !r->get_finished(); r->next(cancellable)) {
    // NULL and an empty string stay distinct, so a missing content id is not read as an empty one.
    auto text = [&](int i) {
      return r->is_null_at(i) ? std::optional<std::string>() : std::string(r->string_at(i));
    };
    out.push_back(Attachment::create(
        data_dir, text(1), Mime::ContentType::deserialize(r->nonnull_string_at(2)), r->int64_at(3),
        message_id, r->rowid_at(0),
        Mime::ContentDisposition::create_simple(Mime::DispositionTypeUtil::from_int(r->int_at(4))), text(5),
        text(6)));
  }
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace

std::shared_ptr<Email> Folder::do_add_attachments(Connection& cx, std::shared_ptr<Email> email,
                                                  int64_t message_id, const Cancellable& cancellable) const {
  // The folder's data directory is a file object made anew: not for an email that has no attachments to list.
  if (!has(email->get_fields(), EmailField::HEADER | EmailField::BODY)) return email;
  return do_add_attachments(cx, get_data_dir(), std::move(email), message_id, cancellable);
}

// The form for callers without a folder at hand, which is why it tests the fields again. The email
// is changed in place and the same pointer returned, and that lets the storing steps ignore the
// result.
std::shared_ptr<Email> Folder::do_add_attachments(Connection& cx, const Glib::RefPtr<Gio::File>& data_dir,
                                                  std::shared_ptr<Email> email, int64_t message_id,
                                                  const Cancellable& cancellable) {
  if (!has(email->get_fields(), EmailField::HEADER | EmailField::BODY)) return email;
  if (auto list = list_attachments(cx, data_dir, message_id, cancellable)) email->add_attachments(*list);
  return email;
}

// Collects the searchable text of an email. The attachment names come from the email object, so
// do_add_attachments has to run first for stored attachments to be included. A column whose source
// is absent stays without a value.
SearchIndexRow Folder::make_search_row(int64_t message_id, const Email& email) {
  using Column = SearchIndexRow::Column;
  SearchIndexRow row;
  // The index row shares its number with the message row, which is how a later merge addresses it.
  row.docid = message_id;
  if (has(email.get_fields(), EmailField::HEADER | EmailField::BODY)) {
    try {
      auto message = email.get_message();
      row.columns[Column::BODY] = message->get_searchable_body(true);
      row.columns[Column::RECEIVERS] = message->get_searchable_recipients();
    } catch (const Glib::Error& err) {
      // A message that cannot be parsed is still indexed by subject, addresses and attachment
      // names; a cancellation or database error is passed on.
      if (ends_chunk(err)) throw;
    }
  }
  row.columns[Column::ATTACHMENT] = email.get_searchable_attachment_list();
  if (email.get_subject()) row.columns[Column::SUBJECT] = email.get_subject()->to_searchable_string();
  row.columns[Column::FROM_FIELD] = searchable(email.get_from());
  row.columns[Column::CC] = searchable(email.get_cc());
  row.columns[Column::BCC] = searchable(email.get_bcc());
  return row;
}

// Writes the row at once within the caller's transaction, where the storing path stages its rows
// for later.
void Folder::do_add_email_to_search_table(Connection& cx, int64_t message_id, const Email& email,
                                          const Cancellable& cancellable) {
  Database::write_search_rows(cx, {make_search_row(message_id, email)}, cancellable);
}

// Deletes a message's attachment files and then its rows. The rows have to be read first, as they
// are the source of the file paths. No cancellable is used, so the work is not cut off halfway.
void Folder::do_delete_attachments(Connection& cx, const Glib::RefPtr<Gio::File>& data_dir,
                                   int64_t message_id) {
  auto list = list_attachments(cx, data_dir, message_id, {});
  if (!list) return;
  for (const auto& attachment : *list) {
    const auto& file = attachment->get_file();
    // Paths come from rows: nothing outside the attachments folder is ever deleted.
    if (!Attachment::is_inside_attachments_dir(data_dir, file)) continue;
    try {
      file->remove();
    } catch (const Glib::Error& err) {
      // A file that is already gone or cannot be removed does not keep the rows from being
      // deleted.
      HLOG_DEBUG("Unable to delete file %s: %s", file->get_path().c_str(), err.what().c_str());
    }
  }
  auto stmt = cx.prepare("DELETE FROM MessageAttachmentTable WHERE message_id = ?");
  stmt->bind_rowid(0, message_id);
  stmt->exec();
}

// Stores without reading anything back: NONE as the required fields switches that step off. The
// map tells for each stored email whether its row was new; emails that could not be stored are
// absent from it.
Halcyra::Task<Folder::CreatedMap> Folder::create_or_merge_email_async(
    std::vector<std::shared_ptr<Email>> emails, Cancellable cancellable) {
  auto stored = co_await create_or_merge_and_load_async(std::move(emails), EmailField::NONE, std::move(cancellable));
  co_return std::move(stored.created);
}

// Works through the emails in chunks, so 60 make transactions of 25, 25 and 10. Each transaction
// changes the database alone; ids, properties, contact store and notices follow after its commit.
// An error or cancellation ends the call, and chunks committed before it stay stored.
Halcyra::Task<Folder::StoredEmails> Folder::create_or_merge_and_load_async(
    std::vector<std::shared_ptr<Email>> emails, EmailField required, Cancellable cancellable) {
  StoredEmails stored;
  auto& created = stored.created;
  if (emails.empty()) co_return stored;
  auto self = shared_from_this();
  for (size_t start = 0; start < emails.size(); start += CHUNK_SIZE) {
    // Between chunks, not before the first: the pause gives other writers a turn at the database.
    if (start > 0) co_await Halcyra::sleep_ms(chunk_pause_ms_, cancellable);
    const size_t end = std::min(emails.size(), start + CHUNK_SIZE);
    ChunkResult chunk;
    // Takes the write lock at the start. The body reads before it writes, and a transaction that
    // began as a reader could be refused when it tried to become a writer.
    co_await db_->exec_transaction_async(
        Db::TransactionType::IMMEDIATE,
        [&](Connection& cx, const Cancellable& c) {
          chunk = ChunkResult();
          FolderStoreSteps steps{*this, cx, c, {}, {}};
          for (size_t i = start; i < end; i++) {
            // The number of search rows before this email, to return to if it fails.
            const size_t rows_before = steps.search_rows.size();
            cx.exec("SAVEPOINT store_email", c);
            try {
              auto outcome = steps.create_or_merge_email(emails[i]);
              // Inside the savepoint, so the folder's unread count and the message row stand or
              // fall together.
              do_add_to_unread_count(cx, outcome.unread_change, c);
              cx.exec("RELEASE store_email", c);
              chunk.outcomes.push_back(std::move(outcome));
            } catch (const Glib::Error& err) {
              // Leaves the whole transaction, giving up the emails of the chunk already handled.
              if (ends_chunk(err)) throw;
              HLOG_WARNING("Unable to store %s in %s: %s", emails[i]->get_id()->to_string().c_str(),
                           to_string().c_str(), err.what().c_str());
              // ROLLBACK TO undoes the changes but leaves the savepoint open, so it takes the
              // RELEASE as well to remove it. Without that, the next email's savepoint would nest
              // inside this one.
              cx.exec("ROLLBACK TO store_email", c);
              cx.exec("RELEASE store_email", c);
              // The search rows are in memory, where the rollback does not reach. Left in, they
              // would index a message that was not stored.
              steps.search_rows.resize(rows_before);
              // An empty entry keeps outcomes aligned with the emails, as later steps find them by
              // position i - start.
              chunk.outcomes.emplace_back();
            }
          }
          chunk.search_rows = std::move(steps.search_rows);
          // Read back here, the rows just written need no transaction of their own.
          if (required != EmailField::NONE)
            for (size_t i = start; i < end; i++) {
              auto& outcome = chunk.outcomes[i - start];
              // Emails that failed are passed over, and so are those that already carry the
              // required fields; the latter do not appear in the loaded map.
              if (!outcome || EmailFieldUtil::fulfills(emails[i]->get_fields(), required)) continue;
              try {
                if (auto loc = do_get_location_for_id(cx, *outcome->id, ListFlags::NONE, c))
                  chunk.loaded[i - start] = do_location_to_email(cx, *loc, required, ListFlags::NONE, c);
              } catch (const Glib::Error& err) {
                // A message that cannot be read back, say because it still lacks required fields,
                // stays stored and is just missing from the loaded emails.
                if (ends_chunk(err)) throw;
              }
            }
          return Db::TransactionOutcome::COMMIT;
        },
        cancellable);

    // From here on the chunk is committed, and its results are applied to the objects in memory.
    for (size_t i = start; i < end; i++) {
      auto& outcome = chunk.outcomes[i - start];
      if (!outcome) continue;
      const auto& email = emails[i];
      email->replace_id(outcome->id);
      created[email] = outcome->created;
      // True on the step from incomplete to complete, so storing a complete message again
      // announces nothing.
      if (has(outcome->post_fields, EmailField::ALL) && !has(outcome->pre_fields, EmailField::ALL))
        chunk.complete_ids.push_back(outcome->id);
      chunk.unread_sum += outcome->unread_change;
      chunk.contacts.insert(chunk.contacts.end(), outcome->contacts.begin(), outcome->contacts.end());
      if (auto it = chunk.loaded.find(i - start); it != chunk.loaded.end() && it->second)
        stored.loaded[email] = std::move(it->second);
    }
    // Staged after the commit, so the index is not given rows of a transaction that was given up.
    db_->stage_search_rows(std::move(chunk.search_rows));
    if (!chunk.contacts.empty() && contact_store_) contact_store_->update_contacts(chunk.contacts);
    // Never below zero: a count of 2 with a change of -3 is set to 0.
    properties_->set_status_unseen(std::max(properties_->get_email_unread() + chunk.unread_sum, 0));
    // Comes last, when ids, search rows and counts already reflect the chunk that listeners are
    // told about.
    if (!chunk.complete_ids.empty()) notify_email_complete(chunk.complete_ids);
  }
  co_return stored;
}

}  // namespace Mirel::ImapDB
