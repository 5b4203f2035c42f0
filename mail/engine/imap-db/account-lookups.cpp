// Questions about emails across every folder of an account (by Message-ID, by local identifier, which
// folders hold them, how many there are) and the account's contacts: loaded into its contact store
// at open, their flags written back.
#include <algorithm>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "common/log.h"
#include "common/printf.h"
#include "mail/engine/api/contact-flags.h"
#include "mail/engine/api/contact-store.h"
#include "mail/engine/api/contact.h"
#include "mail/engine/api/email-flags.h"
#include "mail/engine/api/email.h"
#include "mail/engine/api/engine-error.h"
#include "mail/engine/db/connection.h"
#include "mail/engine/db/database-error.h"
#include "mail/engine/db/result.h"
#include "mail/engine/db/statement.h"
#include "mail/engine/imap-db/account.h"
#include "mail/engine/imap-db/database.h"
#include "mail/engine/imap-db/id-array.h"
#include "mail/engine/imap-db/location-sql.h"
#include "mail/engine/imap-db/message-row.h"
#include "mail/engine/imap/message/imap-db-email-identifier.h"
#include "mail/engine/rfc822/rfc822-message-id.h"

namespace Mirel::ImapDB {

using Db::Connection;
using Db::TransactionOutcome;
using Db::TransactionType;
using Cancellable = Glib::RefPtr<Gio::Cancellable>;

namespace {

bool blacklisted(const std::optional<Account::PathList>& blacklist, const std::shared_ptr<FolderPath>& path) {
  if (!blacklist) return false;
  for (const auto& entry : *blacklist) {
    if (!entry && !path) return true;
    if (entry && path && *entry == *path) return true;
  }
  return false;
}

// Message-IDs one statement looks up.
constexpr int SEARCH_BATCH = 128;

// The rows whose Message-ID or In-Reply-To is the k-th value of the JSON array bound, as (k, row)
// pairs: each half is the lookup `message_id = ? OR in_reply_to = ?` makes of one value, by its
// column's index, so a batch costs one statement instead of one per Message-ID. A row answering one
// value under both columns comes twice. One parameter for the whole batch keeps the statement's text
// short, so each connection's first preparation of it is cheap too.
constexpr const char* BATCH_SEARCH_SQL =
    "WITH wanted(k, v) AS (SELECT key, value FROM json_each(?)) "
    "SELECT wanted.k, m.id FROM wanted JOIN MessageTable m ON m.message_id = wanted.v "
    "UNION ALL SELECT wanted.k, m.id FROM wanted JOIN MessageTable m ON m.in_reply_to = wanted.v";

// Appends `value` as a JSON string. Bytes of 0x80 and above pass through unchanged, as SQLite's JSON
// reader gives them back; false for a NUL, which it cannot give back.
bool append_json_string(std::string& out, std::string_view value) {
  out += '"';
  for (char ch : value) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte == 0) return false;
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += ch;
    } else if (byte < 0x20) {
      out += Halcyra::format("\\u%04x", unsigned(byte));
    } else {
      out += ch;
    }
  }
  out += '"';
  return true;
}

// Message-ID searches inside one transaction. Each row's verdict (the email with the paths it is kept
// under, or none when left out) is kept for the later searches: it does not depend on the Message-ID
// that found the row, and a thread's emails find one another under several of their Message-IDs.
class MessageIdSearch {
 public:
  MessageIdSearch(Connection& cx, EmailField requested_fields, bool partial_ok,
                  const std::optional<Account::PathList>& folder_blacklist,
                  const std::shared_ptr<EmailFlags>& flag_blacklist, Glib::RefPtr<Gio::File> data_dir,
                  const std::unordered_set<int64_t>& leave_out, const Cancellable& cancellable)
      : cx_(cx),
        requested_fields_(requested_fields),
        partial_ok_(partial_ok),
        folder_blacklist_(folder_blacklist),
        flag_blacklist_(flag_blacklist),
        data_dir_(std::move(data_dir)),
        leave_out_(leave_out),
        cancellable_(cancellable) {}

  // Each of `message_ids` (distinct values, at most SEARCH_BATCH) that finds anything, to its emails.
  void run(const std::vector<const std::shared_ptr<RFC822::MessageID>*>& message_ids,
           Account::MessageIDEmailPaths& found) {
    std::vector<std::vector<int64_t>> rows(message_ids.size());
    // The array holds the values it can carry; the others (and a lone one) take the plain lookup.
    std::string array = "[";
    std::vector<size_t> in_array;
    for (size_t k = 0; k < message_ids.size(); ++k) {
      const size_t mark = array.size();
      if (message_ids.size() > 1 && append_json_string(array.append(in_array.empty() ? "" : ","),
                                                       (*message_ids[k])->get_value())) {
        in_array.push_back(k);
        continue;
      }
      array.resize(mark);
      if (!one_) one_ = cx_.prepare("SELECT id FROM MessageTable WHERE message_id = ? OR in_reply_to = ?");
      one_->reset(Db::ResetScope::CLEAR_BINDINGS);
      const std::string& value = (*message_ids[k])->get_value();
      one_->bind_string(0, value).bind_string(1, value);
      for (auto r = one_->exec(cancellable_); !r->get_finished(); r->next(cancellable_))
        if (!leave_out_.count(r->rowid_at(0))) rows[k].push_back(r->rowid_at(0));
    }
    if (!in_array.empty()) {
      array += ']';
      if (!batch_) batch_ = cx_.prepare(BATCH_SEARCH_SQL);
      batch_->reset(Db::ResetScope::CLEAR_BINDINGS);
      batch_->bind_string(0, array);
      for (auto r = batch_->exec(cancellable_); !r->get_finished(); r->next(cancellable_)) {
        const int64_t k = r->int64_at(0), id = r->rowid_at(1);
        if (k < 0 || size_t(k) >= in_array.size() || leave_out_.count(id)) continue;
        rows[in_array[k]].push_back(id);
      }
    }
    for (size_t k = 0; k < message_ids.size(); ++k) {
      // The rows that came twice go by sorting: a value that many stored copies carry costs no square.
      std::sort(rows[k].begin(), rows[k].end());
      rows[k].erase(std::unique(rows[k].begin(), rows[k].end()), rows[k].end());
      Account::EmailPaths emails;
      for (int64_t id : rows[k]) {
        auto it = seen_.find(id);
        if (it == seen_.end()) it = seen_.emplace(id, judge(id)).first;
        if (!it->second) continue;
        for (const auto& path : it->second->second) emails.emplace(it->second->first, path);
      }
      if (!emails.empty()) found.emplace(*message_ids[k], std::move(emails));
    }
  }

 private:
  using Verdict = std::optional<std::pair<std::shared_ptr<Email>, std::vector<std::shared_ptr<FolderPath>>>>;

  Verdict judge(int64_t id) {
    auto row = Folder::do_fetch_message_row(cx_, id, requested_fields_, nullptr, cancellable_);
    if (!partial_ok_ && !EmailFieldUtil::fulfills(row->fields, requested_fields_)) return std::nullopt;
    auto email = row->to_email(EmailIdentifier::create(id, nullptr));
    Folder::do_add_attachments(cx_, data_dir_, email, id, cancellable_);

    auto paths = folders_of(id);
    std::vector<std::shared_ptr<FolderPath>> kept;
    if (!paths) {
      if (blacklisted(folder_blacklist_, nullptr)) return std::nullopt;
      kept.push_back(nullptr);
    } else {
      for (const auto& path : *paths) {
        if (blacklisted(folder_blacklist_, path)) return std::nullopt;
        kept.push_back(path);
      }
    }
    if (flag_blacklist_ && email->get_email_flags() &&
        email->get_email_flags()->contains_any(*flag_blacklist_))
      return std::nullopt;
    return std::make_pair(std::move(email), std::move(kept));
  }

  std::optional<Account::PathSet> folders_of(int64_t message_id) {
    return Account::do_find_email_folders(cx_, message_id, true, cancellable_, &folder_paths_);
  }

  Connection& cx_;
  EmailField requested_fields_;
  bool partial_ok_;
  const std::optional<Account::PathList>& folder_blacklist_;
  const std::shared_ptr<EmailFlags>& flag_blacklist_;
  Glib::RefPtr<Gio::File> data_dir_;
  const std::unordered_set<int64_t>& leave_out_;
  const Cancellable& cancellable_;
  std::shared_ptr<Db::Statement> one_, batch_;
  Account::FolderPathCache folder_paths_;
  std::unordered_map<int64_t, Verdict> seen_;
};

}  // namespace

Halcyra::Task<std::optional<Account::EmailPaths>> Account::search_message_id_async(
    std::shared_ptr<RFC822::MessageID> message_id, EmailField requested_fields, bool partial_ok,
    std::optional<PathList> folder_blacklist, std::shared_ptr<EmailFlags> flag_blacklist,
    Cancellable cancellable) {
  std::vector<std::shared_ptr<RFC822::MessageID>> one{std::move(message_id)};
  auto found = co_await search_message_ids_async(std::move(one), requested_fields, partial_ok,
                                                 std::move(folder_blacklist), std::move(flag_blacklist),
                                                 std::move(cancellable));
  if (found.empty()) co_return std::nullopt;
  co_return std::move(found.begin()->second);
}

namespace {

// Searches worth splitting: below this many Message-IDs a part's transaction costs more than it saves.
constexpr size_t SEARCH_PART_MIN = 256;
// `size` items in ranges of at least `min` items each (one range, maybe empty, for a short list), at
// most as many as the store has workers, so the parts of one lookup are in flight at once.
std::vector<std::pair<size_t, size_t>> part_ranges(size_t size, size_t min) {
  const size_t parts = std::clamp<size_t>(size / min, size_t(1), size_t(Db::Database::worker_count()));
  const size_t per_part = (size + parts - 1) / parts;
  std::vector<std::pair<size_t, size_t>> ranges;
  for (size_t part = 0; part < parts; ++part)
    ranges.emplace_back(std::min(part * per_part, size), std::min((part + 1) * per_part, size));
  return ranges;
}

// One part of a search, in a transaction of its own.
Halcyra::Task<void> search_part_async(std::shared_ptr<Database> db,
                                      const std::vector<std::shared_ptr<RFC822::MessageID>>& message_ids,
                                      size_t begin, size_t end, EmailField requested_fields, bool partial_ok,
                                      const std::optional<Account::PathList>& folder_blacklist,
                                      const std::shared_ptr<EmailFlags>& flag_blacklist,
                                      Glib::RefPtr<Gio::File> data_dir, const std::unordered_set<int64_t>& leave_out,
                                      const Cancellable& cancellable, Account::MessageIDEmailPaths& found) {
  co_await db->exec_transaction_async(
      TransactionType::RO,
      [&](Connection& cx, const Cancellable& c) {
        found.clear();
        MessageIdSearch search{cx, requested_fields, partial_ok, folder_blacklist, flag_blacklist, data_dir,
                               leave_out, c};
        // A Message-ID asked again finds what it found the first time: it is looked up once.
        std::unordered_set<std::string_view> asked;
        std::vector<const std::shared_ptr<RFC822::MessageID>*> batch;
        for (size_t i = begin; i < end; ++i) {
          if (!asked.insert(message_ids[i]->get_value()).second) continue;
          batch.push_back(&message_ids[i]);
          if (batch.size() == size_t(SEARCH_BATCH)) {
            search.run(batch, found);
            batch.clear();
          }
        }
        if (!batch.empty()) search.run(batch, found);
        return TransactionOutcome::COMMIT;
      },
      cancellable);
}

}  // namespace

Halcyra::Task<Account::MessageIDEmailPaths> Account::search_message_ids_async(
    std::vector<std::shared_ptr<RFC822::MessageID>> message_ids, EmailField requested_fields, bool partial_ok,
    std::optional<PathList> folder_blacklist, std::shared_ptr<EmailFlags> flag_blacklist,
    Cancellable cancellable, std::unordered_set<int64_t> leave_out) {
  check_open();
  auto self = shared_from_this();
  // Every email must carry the flags it is tested against.
  if (flag_blacklist) requested_fields = requested_fields | EmailField::FLAGS;
  auto data_dir = db_->get_db_file()->get_parent();
  // A long list (a conversation window's thousands of Message-IDs) is searched in parts side by side
  // on the store's workers; each Message-ID's answer is its own, whichever part finds it.
  const auto ranges = part_ranges(message_ids.size(), SEARCH_PART_MIN);
  std::vector<MessageIDEmailPaths> answers(ranges.size());
  std::vector<Halcyra::Task<void>> work;
  for (size_t part = 0; part < ranges.size(); ++part)
    work.push_back(search_part_async(db_, message_ids, ranges[part].first, ranges[part].second,
                                     requested_fields, partial_ok, folder_blacklist, flag_blacklist, data_dir,
                                     leave_out, cancellable, answers[part]));
  co_await Halcyra::when_all(std::move(work));
  if (answers.size() == 1) co_return std::move(answers.front());
  MessageIDEmailPaths found;
  for (auto& answer : answers)
    for (auto& entry : answer) found.emplace(entry.first, std::move(entry.second));
  co_return found;
}

Halcyra::Task<std::shared_ptr<Email>> Account::fetch_email_async(std::shared_ptr<EmailIdentifier> id,
                                                                 EmailField required_fields,
                                                                 Cancellable cancellable) {
  check_open();
  auto self = shared_from_this();
  auto data_dir = db_->get_db_file()->get_parent();
  std::shared_ptr<Email> email;
  co_await db_->exec_transaction_async(
      TransactionType::RO,
      [&](Connection& cx, const Cancellable& c) {
        auto row = Folder::do_fetch_message_row(cx, id->get_message_id(), required_fields, nullptr, c);
        if (!EmailFieldUtil::fulfills(row->fields, required_fields))
          raise_engine_error(
              EngineError::MISSING_FIELDS,
              Halcyra::format("Message %s only fulfills %Xh fields (required: %Xh)", id->to_string().c_str(),
                              unsigned(row->fields), unsigned(required_fields)));
        email = Folder::do_add_attachments(cx, data_dir, row->to_email(id), id->get_message_id(), c);
        return TransactionOutcome::DONE;
      },
      cancellable);
  co_return email;
}

namespace {

// Lists worth splitting: below this many identifiers a part's transaction costs more than it saves.
constexpr size_t LOOKUP_PART_MIN = 512;

// The folders of `ids[begin, end)`, in a transaction of its own.
Halcyra::Task<void> containing_folders_part_async(
    std::shared_ptr<Database> db, const std::vector<std::shared_ptr<Mirel::EmailIdentifier>>& ids,
    size_t begin, size_t end, const Cancellable& cancellable, Account::IdPaths& map) {
  co_await db->exec_transaction_async(
      TransactionType::RO,
      [&](Connection& cx, const Cancellable& c) {
        map.clear();
        // Identifiers of other kinds (the outbox's) name no message row.
        std::vector<std::pair<const std::shared_ptr<Mirel::EmailIdentifier>*, int64_t>> local;
        std::vector<int64_t> rows;
        for (size_t i = begin; i < end; ++i)
          if (auto* stored = dynamic_cast<const EmailIdentifier*>(ids[i].get())) {
            local.emplace_back(&ids[i], stored->get_message_id());
            rows.push_back(stored->get_message_id());
          }
        if (rows.empty()) return TransactionOutcome::DONE;
        // One statement for the whole part, then each email's folders as a lookup of its own would
        // give them.
        std::unordered_map<int64_t, std::vector<int64_t>> folders_of;
        auto stmt = cx.prepare(LocationSql::FOLDERS_FOR_IDS);
        stmt->bind_string(0, IdArray::text(rows));
        for (auto r = stmt->exec(c); !r->get_finished(); r->next(c))
          folders_of[r->rowid_at(0)].push_back(r->rowid_at(1));
        Account::FolderPathCache folder_paths;
        for (const auto& [id, message_id] : local) {
          auto found = folders_of.find(message_id);
          if (found == folders_of.end()) continue;
          for (const auto& path : Account::do_find_folder_paths(cx, found->second, c, &folder_paths))
            map.emplace(*id, path);
        }
        return TransactionOutcome::DONE;
      },
      cancellable);
}

}  // namespace

// A long list (a conversation window's thousands of emails) is looked up in parts side by side on the
// store's workers.
Halcyra::Task<std::optional<Account::IdPaths>> Account::get_containing_folders_async(
    std::vector<std::shared_ptr<Mirel::EmailIdentifier>> ids, Cancellable cancellable) {
  check_open();
  auto self = shared_from_this();
  const auto ranges = part_ranges(ids.size(), LOOKUP_PART_MIN);
  std::vector<IdPaths> answers(ranges.size());
  std::vector<Halcyra::Task<void>> work;
  for (size_t part = 0; part < ranges.size(); ++part)
    work.push_back(containing_folders_part_async(db_, ids, ranges[part].first, ranges[part].second,
                                                 cancellable, answers[part]));
  co_await Halcyra::when_all(std::move(work));
  IdPaths map = std::move(answers.front());
  for (size_t part = 1; part < answers.size(); ++part) map.merge(answers[part]);
  if (map.empty()) co_return std::nullopt;
  co_return map;
}

Halcyra::Task<int> Account::get_email_count_async(Cancellable cancellable) {
  check_open();
  auto self = shared_from_this();
  int count = 0;
  co_await db_->exec_transaction_async(
      TransactionType::RO,
      [&](Connection& cx, const Cancellable& c) {
        auto r = cx.prepare("SELECT COUNT(*) FROM MessageTable")->exec(c);
        count = r->get_finished() ? 0 : r->int_at(0);
        return TransactionOutcome::DONE;
      },
      cancellable);
  co_return count;
}

Halcyra::Task<void> Account::update_contact_flags_async(std::shared_ptr<Contact> contact,
                                                        Cancellable cancellable) {
  check_open();
  auto self = shared_from_this();
  const auto& flags = contact->get_contact_flags();
  std::optional<std::string> serialized;
  if (flags) serialized = flags->serialize();
  std::string email = contact->get_email();
  co_await db_->exec_transaction_async(
      TransactionType::RW,
      [&](Connection& cx, const Cancellable& c) {
        auto stmt = cx.prepare("UPDATE ContactTable SET flags=? WHERE email=?");
        if (serialized)
          stmt->bind_string(0, *serialized);
        else
          stmt->bind_null(0);
        stmt->bind_string(1, email);
        stmt->exec(c);
        return TransactionOutcome::COMMIT;
      },
      cancellable);
}

std::vector<std::shared_ptr<Contact>> Account::read_contacts(Connection& cx, const Cancellable& c) {
  ContactStore::ContactList contacts;
  auto stmt = cx.prepare("SELECT email, real_name, highest_importance, normalized_email, flags FROM ContactTable");
  for (auto r = stmt->exec(c); !r->get_finished(); r->next(c)) {
    try {
      const char* email = r->string_at(0);
      if (!email) raise_database_error(DatabaseError::MISMATCH, "ContactTable.email is NULL");
      const char* name = r->string_at(1);
      int importance = r->int_at(2);
      std::string normalized = r->nonnull_string_at(3);
      const char* flags = r->string_at(4);
      contacts.push_back(Contact::create(email, name ? std::optional<std::string>(name) : std::nullopt, importance,
                                         normalized, flags ? ContactFlags::deserialize(flags) : nullptr));
    } catch (const Glib::Error& err) {
      if (err.domain() != database_error_quark()) throw;
      HLOG_DEBUG("Problem loading contact: %s", err.what().c_str());
    }
  }
  return contacts;
}

void Account::initialize_contacts(const Cancellable& cancellable) {
  check_open();
  ContactStore::ContactList contacts;
  auto outcome = db_->exec_transaction(
      TransactionType::RO,
      [&](Connection& cx, const Cancellable& c) {
        contacts = read_contacts(cx, c);
        return TransactionOutcome::COMMIT;
      },
      cancellable);
  if (outcome == TransactionOutcome::COMMIT && contact_store_) contact_store_->update_contacts(contacts);
}

}  // namespace Mirel::ImapDB
