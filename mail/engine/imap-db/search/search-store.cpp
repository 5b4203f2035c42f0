/*
 * Turns what the user typed into one SQLite full-text MATCH expression, runs it against
 * "MessageSearchTable", and fills that table for messages it lacks. A query is parsed once into
 * terms on the calling side, before a transaction starts, because stemming reads "TokenizerTable"
 * through the store's own database handle. `search_async` then collects ids newest first and, when
 * only stems tie the hits to the query, reads back the matched words to drop those too far from a
 * stem. The filling job works in batches that share two sets of message ids: rows to write again,
 * and messages that failed and must not be picked twice.
 */
#include "mail/engine/imap-db/search/search-store.h"

#include <glib.h>

#include <algorithm>
#include <cinttypes>
#include <sstream>

#include "common/log.h"
#include "common/printf.h"
#include "mail/engine/api/email.h"
#include "mail/engine/api/engine-error.h"
#include "mail/engine/common/scheduler.h"
#include "mail/engine/db/result.h"
#include "mail/engine/db/statement.h"
#include "mail/engine/imap-db/account.h"
#include "mail/engine/imap-db/folder.h"
#include "mail/engine/imap-db/message-row.h"
#include "mail/engine/imap-db/unicodesn-tokenizer.h"
#include "mail/engine/util/util-string.h"

namespace Mirel::ImapDB {

namespace {

using Cancellable = Glib::RefPtr<Gio::Cancellable>;

// Gives back `text` itself when the catalogue has no translation, so the English field names work
// in an untranslated locale.
const char* tr(const char* text) { return g_dgettext("halcyra-mail", text); }

// Strips ASCII whitespace only; the bytes of a multi-byte UTF-8 character never count as space, so
// no character is cut. Text made only of spaces gives an empty string.
std::string trim(const std::string& text) {
  auto is_space = [](unsigned char c) { return g_ascii_isspace(c) != 0; };
  size_t begin = 0, end = text.size();
  while (begin < end && is_space(text[begin])) ++begin;
  while (end > begin && is_space(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// Compares bytes with no case folding, so callers lower-case both sides first. An empty prefix
// matches everything.
bool starts_with(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// Every piece between the separators, empty ones included.
std::vector<std::string> split_words(const std::string& text) {
  // Besides white space, this removes characters that have a meaning in a full-text expression,
  // such as the star of a prefix search, so the only stars in the patterns are those the parser
  // adds. Quote marks stay in the pieces because the parser counts them.
  static const std::string separators = " \t\r\n()%*\\";
  // Starts with one empty piece, so `words.back()` is valid from the first character on. "a  b"
  // with two spaces gives "a", "" and "b".
  std::vector<std::string> words(1);
  for (char c : text) {
    if (separators.find(c) != std::string::npos)
      words.emplace_back();
    else
      words.back() += c;
  }
  return words;
}

// Ties the name a user types to a column of the search table. `typed` is a translation key,
// compared through `tr`, and `address` marks the fields where "me" stands for the account's own
// address.
struct FieldName {
  const char* typed;
  const char* column;
  bool address;
};
// The column names are put as they are into both the MATCH expression and the SQL text, so they
// must be exactly those of the table; "from" and "to" differ from their columns.
constexpr FieldName FIELD_NAMES[] = {
    {"attachment", "attachment", false},
    {"bcc", "bcc", true},
    {"body", "body", false},
    {"cc", "cc", true},
    {"from", "from_field", true},
    {"subject", "subject", false},
    {"to", "receivers", true},
};

// The words the index makes of `text`, split by the character classes its tokenizer shares with ours;
// not folded, the table's tokenizer folds each word of an expression itself.
std::vector<std::string> index_tokens(const std::string& text) {
  // Walks the text one code point at a time and closes a word at the first character that cannot
  // belong to it: "e-mail" gives "e" and "mail".
  std::vector<std::string> tokens;
  std::string token;
  const char* p = text.c_str();
  const char* end = p + text.size();
  while (p < end) {
    gunichar c = g_utf8_get_char_validated(p, end - p);
    // GLib returns these two values for an invalid and for a truncated sequence. Such a byte ends
    // the current word, and stepping over just that one byte keeps the loop moving and lets it
    // pick up at the next valid character.
    if (c == gunichar(-1) || c == gunichar(-2)) {
      if (!token.empty()) tokens.push_back(std::move(token));
      // A moved-from string has an unspecified value, so it is cleared before it collects the next
      // word.
      token.clear();
      ++p;
      continue;
    }
    const char* next = g_utf8_next_char(p);
    const bool alnum = sqlite3FtsUnicodeIsalnum(int(c)) != 0;
    // A combining mark may continue a word but not begin one, so a stray mark between words makes
    // no token.
    if (alnum || (!token.empty() && sqlite3FtsUnicodeIsdiacritic(int(c)))) {
      token.append(p, next);
    } else if (!token.empty()) {
      tokens.push_back(std::move(token));
      token.clear();
    }
    p = next;
  }
  if (!token.empty()) tokens.push_back(std::move(token));
  return tokens;
}

// Joins row ids as "1, 2, 3" for an IN list. Integers can go straight into the SQL text, which
// avoids one bound parameter for each id. An empty container gives an empty string.
template <class Ids>
std::string sql_append_ids(const Ids& ids) {
  std::string out;
  for (int64_t id : ids) {
    if (!out.empty()) out += ", ";
    out += Halcyra::format("%" PRId64, id);
  }
  return out;
}

}  // namespace

// Only records the text and this store; no parsing happens until the query is first used. The
// store pointer is what `check_search_query` compares later.
std::shared_ptr<SearchQuery> SearchStore::open_search(const std::string& raw,
                                                      SearchQueryStrategy strategy) const {
  return std::make_shared<SearchQuery>(this, raw, strategy);
}

// Callers keep the returned pointer for the whole operation, so the database object stays alive
// across their awaits even if the store lets go of it meanwhile.
std::shared_ptr<Database> SearchStore::check_open() const {
  auto db = get_search_db();
  if (!db) raise_engine_error(EngineError::NOT_OPEN, "Database not open");
  return db;
}

// Refuses a null query, one of another type and one opened by another store, since its terms are
// stemmed with the owner's tokenizer table. The reference is valid only while the caller holds its
// shared pointer.
SearchQuery& SearchStore::check_search_query(const std::shared_ptr<Mirel::SearchQuery>& query) const {
  auto own = std::dynamic_pointer_cast<SearchQuery>(query);
  if (!own || own->get_owner() != this)
    raise_engine_error(
        EngineError::INVALID_ARGUMENT,
        Halcyra::format("Mirel.SearchQuery not associated with %s", get_search_label().c_str()));
  return *own;
}

// ---- Parsing

std::optional<std::string> SearchStore::extract_field_from_token(const std::vector<std::string>& parts,
                                                                 std::string& word) const {
  // `parts` must hold a name and a value. With a known name `word` becomes the value and the
  // column is returned; with an unknown name `word` is left untouched, so the caller goes on with
  // the whole text.
  const std::string& name = parts[0];
  const std::string& value = parts[1];
  // A name with nothing after the colon is searched as a plain word: "subject:" looks for
  // "subject" in every column.
  if (trim(value).empty()) {
    word = name;
    return std::nullopt;
  }
  const std::string lname = String::down(name);
  for (const auto& field : FIELD_NAMES) {
    if (lname != String::down(tr(field.typed))) continue;
    word = value;
    // "from:me" becomes a search of `from_field` for the account's address, while "subject:me"
    // still looks for the word "me".
    if (field.address && String::down(value) == String::down(tr("me"))) word = get_search_account_email();
    return std::string(field.column);
  }
  return std::nullopt;
}

std::optional<std::string> SearchStore::stem_search_term(const SearchQuery& query,
                                                         const std::string& word) const {
  // The length is counted in bytes. Raising a negative minimum to 0 first keeps the cast to
  // `size_t` from turning it into a huge number that no word could reach.
  if (!query.get_allow_stemming() ||
      word.size() < size_t(std::max(0, query.get_min_term_length_for_stemming())))
    return std::nullopt;
  std::optional<std::string> token;
  try {
    auto stmt = check_open()->prepare("SELECT token FROM TokenizerTable WHERE input=?");
    stmt->bind_string(0, word);
    auto result = stmt->exec();
    if (!result->get_finished()) token = result->nonnull_string_at(0);
  } catch (const Glib::Error& e) {
    HLOG_DEBUG("Unable to query tokenizer table for stemmed term for \"%s\": %s", word.c_str(),
               e.what().c_str());
    return std::nullopt;
  }
  if (!token) {
    HLOG_DEBUG("No stemmed term returned for \"%s\"", word.c_str());
    return std::nullopt;
  }
  if (token->empty()) {
    HLOG_DEBUG("Empty stemmed term returned for \"%s\"", word.c_str());
    return std::nullopt;
  }
  // A stem equal to the word would add the same pattern a second time.
  if (*token == word) return std::nullopt;
  // With a limit of 4, "universities" (12 bytes) and the stem "univers" (7) are 5 apart, so the
  // stem is dropped as too broad. The signed subtraction lets a stem longer than its word pass as
  // a negative difference.
  if (int64_t(word.size()) - int64_t(token->size()) > query.get_max_difference_term_stem_lengths()) {
    HLOG_DEBUG("Stemmed \"%s\" dropped searching for \"%s\": too much distance in terms", token->c_str(),
               word.c_str());
    return std::nullopt;
  }
  HLOG_DEBUG("Search processing: term -> stem is \"%s\" -> \"%s\"", word.c_str(), token->c_str());
  return token;
}

void SearchStore::prepare_search_query(SearchQuery& query) const {
  // Terms are appended to the query, so a second pass would double them.
  if (query.get_parsed()) return;
  std::string raw = query.get_raw();
  // An odd count means one quote was never closed. Blanking the last one leaves only pairs: in `"a
  // b" "c` the third quote becomes a space and `c` is parsed as a free word. The quote handling
  // below relies on this balance.
  if (std::count(raw.begin(), raw.end(), '"') % 2 != 0) raw[raw.rfind('"')] = ' ';

  bool in_quote = false;
  const auto pieces = split_words(raw);
  for (size_t i = 0; i < pieces.size(); i++) {
    const std::string trimmed = trim(pieces[i]);
    auto quotes = std::count(trimmed.begin(), trimmed.end(), '"');
    // A field's quoted phrase, `subject:"two words"`: one term of the field, its words kept together.
    if (const auto colon = trimmed.find(':'); !in_quote && quotes > 0 && colon != std::string::npos &&
                                              colon + 1 < trimmed.size() && trimmed[colon + 1] == '"' &&
                                              trimmed.find('"') == colon + 1) {
      // Skips the colon and the opening quote. For `subject:"two words"` the first piece is
      // `subject:"two`, so the phrase begins as `two`, and the next piece makes it `two words"`
      // before the quotes are erased.
      std::string phrase = trimmed.substr(colon + 2), word;
      auto open = quotes - 1;
      // `open` counts the quotes after the opening one, so an even number means the closing quote
      // is still to come. `subject:"two` starts at 0 and reads on until `words"` makes it 1;
      // `subject:"hello"` starts at 1 and reads nothing more. Advancing `i` here keeps the outer
      // loop from parsing the same pieces again.
      while (open % 2 == 0 && i + 1 < pieces.size()) {
        const std::string next = trim(pieces[++i]);
        open += std::count(next.begin(), next.end(), '"');
        phrase += " " + next;
      }
      phrase.erase(std::remove(phrase.begin(), phrase.end(), '"'), phrase.end());
      // `subject:""` has nothing to search for and adds no term.
      if (trim(phrase).empty()) continue;
      if (auto field = extract_field_from_token(
              {String::down(trimmed.substr(0, colon)), String::down(phrase)}, word)) {
        const std::string parsed = "\"" + trim(word) + "\"";
        query.add_search_term(
            field, std::make_shared<SearchTerm>(trimmed, parsed, std::nullopt, parsed, std::nullopt));
        continue;
      }
      // Not a field's name: the words as typed, as any quoted text.
      const std::string text = String::down(trimmed.substr(0, colon)) + " \"" + phrase + "\"";
      // For `foo:"two words"` the term text is `foo "two words"`. The colon is left out because
      // the full-text syntax would take `foo` for a column filter.
      query.add_search_term(std::nullopt,
                            std::make_shared<SearchTerm>(trimmed, text, std::nullopt, text, std::nullopt));
      continue;
    }
    // Taking off the opening quote makes the parity of the rest tell whether the quote also ends
    // in this piece: `"hello"` leaves 1 and closes at once, `"two` leaves 0 and stays open, and a
    // later `words"` has 1 and closes.
    if (!in_quote && quotes > 0) {
      in_quote = true;
      --quotes;
    }
    if (in_quote) {
      std::string pattern = trimmed;
      std::replace(pattern.begin(), pattern.end(), ':', ' ');
      // Each piece of a quoted run is a term of its own that keeps its quote mark, so the pieces
      // must stay next to each other and in typed order to form the phrase again.
      query.add_search_term(
          std::nullopt, std::make_shared<SearchTerm>(trimmed, trimmed, std::nullopt, pattern, std::nullopt));
      if (quotes % 2 != 0) in_quote = false;
      continue;
    }

    // The full-text syntax knows its operators only in upper case, so lower-casing disarms them,
    // and the words themselves are then dropped: "cats or dogs" searches for both "cats" and
    // "dogs".
    std::string word = String::down(trimmed);
    if (word.empty() || word == "and" || word == "or" || word == "not" || word == "near" ||
        starts_with(word, "near/"))
      continue;
    // One leading hyphen is taken off, so "-draft" searches for "draft". A lone "-" becomes empty,
    // hence the second check for an empty word.
    if (word[0] == '-') word.erase(0, 1);
    if (word.empty()) continue;

    std::optional<std::string> field;
    // Splits at the first colon only, so a value may contain further colons. The two parts are
    // copies, which is why `word` can be both the source and the output of the call.
    if (auto colon = word.find(':'); colon != std::string::npos)
      field = extract_field_from_token({word.substr(0, colon), word.substr(colon + 1)}, word);

    std::optional<std::string> sql_parsed = word + "*";
    std::optional<std::string> sql_stemmed;
    auto stem = stem_search_term(query, word);
    // A stem that begins the word already covers it: "running" with the stem "run" keeps only
    // "run*". When the stem changes letters, as from "happy" to "happi", both "happy*" and
    // "happi*" are needed.
    if (stem) {
      sql_stemmed = *stem + "*";
      if (starts_with(word, *stem)) sql_parsed.reset();
    }
    // The tokenizer may split a word at these characters, so it is kept as a quoted phrase. The
    // quote marks also make `strip_greedy_results` test the parts of such a term one by one.
    const bool quote = word.find_first_of("-_.@") != std::string::npos;
    std::string parsed = quote ? "\"" + word + "\"" : word;
    query.add_search_term(field,
                          std::make_shared<SearchTerm>(trimmed, parsed, stem, sql_parsed, sql_stemmed));
  }
  query.set_parsed(true);
}

// One expression for the whole table: terms of a field carry that column as a filter ("subject:hello*"),
// so a query of several fields needs no second MATCH, which FTS4 refuses, and offsets() still works.
std::optional<std::string> SearchStore::get_match_expression(SearchQuery& query) const {
  prepare_search_query(query);
  std::string expression;
  for (const auto& field : query.get_fields()) {
    const std::string filter = field ? *field + ":" : std::string();
    for (const auto& term : *query.get_search_terms(field)) {
      if (term->get_sql().empty()) continue;
      if (term->is_exact() && field) {
        // A column filter keeps one word to its column, never a phrase: each word of the field's
        // text is filtered, and the phrase itself is held to the column by the search's restriction.
        for (const auto& token : index_tokens(term->get_parsed())) expression += filter + token + " ";
        continue;
      }
      if (term->is_exact()) {
        expression += term->get_parsed() + " ";
        continue;
      }
      // The filter is repeated for each pattern because it applies only to the word right after
      // it: "happy" in the subject gives `subject:happy* OR subject:happi*`.
      bool first = true;
      for (const auto& pattern : term->get_sql()) {
        if (!first) expression += " OR ";
        expression += filter + pattern;
        first = false;
      }
      expression += " ";
    }
  }
  // Callers take none as "nothing to search for" and do not run the statement.
  if (trim(expression).empty()) return std::nullopt;
  return expression;
}

std::vector<std::pair<std::string, std::string>> SearchStore::get_column_phrases(SearchQuery& query) const {
  prepare_search_query(query);
  std::vector<std::pair<std::string, std::string>> phrases;
  for (const auto& field : query.get_fields()) {
    if (!field) continue;
    for (const auto& term : *query.get_search_terms(field)) {
      if (!term->is_exact()) continue;
      auto tokens = index_tokens(term->get_parsed());
      // A single word is already held to its column by the filter in the expression; only the
      // order and closeness of two or more words need the extra restriction.
      if (tokens.size() < 2) continue;
      std::string phrase;
      // The first token brings the opening quote and later ones a space, so "two" and "words"
      // become `"two words"` once the closing quote is added. The column is returned apart because
      // it goes on the left of MATCH.
      for (const auto& token : tokens) phrase += (phrase.empty() ? "\"" : " ") + token;
      phrases.emplace_back(*field, phrase + "\"");
    }
  }
  return phrases;
}

// ---- Searching

Halcyra::Task<std::optional<SearchStore::ResultList>> SearchStore::search_async(
    std::shared_ptr<Mirel::SearchQuery> query_in, int limit, int offset,
    std::optional<PathList> folder_blacklist, std::optional<IdList> search_ids, Cancellable cancellable) {
  auto db = check_open();
  // Messages stored a moment ago are found too.
  co_await db->flush_search_index_async();
  SearchQuery& query = check_search_query(query_in);
  // Parses and stems the query here, before the transaction, so the body below finds it ready and
  // only reads it.
  auto expression = get_match_expression(query);
  if (!expression) co_return std::nullopt;
  const auto phrases = get_column_phrases(query);

  std::optional<std::string> restriction;
  if (search_ids) {
    std::vector<int64_t> ids;
    for (const auto& id : *search_ids) {
      // The cast also yields null for a null id, so that raises the same error as an id of another
      // kind.
      auto local = std::dynamic_pointer_cast<ImapDB::EmailIdentifier>(id);
      if (!local)
        raise_engine_error(EngineError::INVALID_ARGUMENT,
                           "search_ids must contain only Mirel.ImapDB.EmailIdentifiers");
      ids.push_back(local->get_message_id());
    }
    restriction = sql_append_ids(ids);
  }

  // The strip is needed only when every term has a stem. A term without one ties each hit to the
  // word as typed, and with the HORIZON strategy distant matches are wanted.
  bool strip = query.get_strategy() != SearchQueryStrategy::HORIZON;
  for (const auto& term : query.get_all_terms())
    if (!term->get_stemmed()) strip = false;

  ResultList results;
  std::optional<MatchMap> matches;
  co_await db->exec_transaction_async(
      Db::TransactionType::RO,
      [&](Db::Connection& cx, const Cancellable& c) {
        // Emptied at the start of the body, so running the body again would not add to the results
        // of an earlier run.
        results.clear();
        matches.reset();
        std::vector<int64_t> folder_ids;
        bool orphans = false;
        if (folder_blacklist) {
          for (const auto& path : *folder_blacklist) {
            if (!path) {
              orphans = true;
              continue;
            }
            int64_t id = -1;
            // A path without a row holds no mail to leave out; a read makes no row for it.
            if (Account::do_fetch_folder_id(cx, *path, false, id, c) && id != -1) folder_ids.push_back(id);
          }
        }
        // Collects the messages to leave out. One that lies in a listed folder is left out even if
        // it also lies in another folder, and a location whose `remove_marker` is set does not
        // count as lying anywhere.
        std::string excluded;
        if (!folder_ids.empty())
          excluded =
              "SELECT message_id FROM MessageLocationTable WHERE remove_marker = 0 AND folder_id IN (" +
              sql_append_ids(folder_ids) + ")";
        if (orphans) {
          if (!excluded.empty()) excluded += " UNION ";
          excluded +=
              "SELECT id FROM MessageTable WHERE id NOT IN (SELECT message_id FROM MessageLocationTable "
              "WHERE "
              "remove_marker = 0)";
        }

        // With INDEXED BY, SQLite refuses the statement if it cannot use that index, so renaming
        // or dropping the index in the schema must go together with a change here.
        std::string sql =
            "SELECT id, internaldate_time_t FROM MessageTable INDEXED BY MessageTableInternalDateTimeTIndex "
            "WHERE id IN (SELECT docid FROM MessageSearchTable WHERE MessageSearchTable MATCH ?)";
        if (!excluded.empty()) sql += " AND id NOT IN (" + excluded + ")";
        // A column of the table on the left of MATCH holds the whole phrase to that column.
        for (const auto& phrase : phrases)
          sql += " AND id IN (SELECT docid FROM MessageSearchTable WHERE " + phrase.first + " MATCH ?)";
        if (restriction && !restriction->empty()) sql += " AND id IN (" + *restriction + ")";
        sql += " ORDER BY internaldate_time_t DESC";
        // A limit of 0 or less returns everything and ignores `offset`. The cap applies before the
        // strip that follows the transaction, so a page can hold fewer than `limit` messages
        // without being the last one.
        if (limit > 0) sql += " LIMIT ? OFFSET ?";
        auto stmt = cx.prepare(sql);
        stmt->bind_string(0, *expression);
        // Parameters are bound in the order their marks appear in the SQL: with two phrases the
        // expression is 0, the phrases are 1 and 2, the limit is 3 and the offset is 4.
        int next = 1;
        for (const auto& phrase : phrases) stmt->bind_string(next++, phrase.second);
        if (limit > 0) {
          stmt->bind_int(next, limit);
          stmt->bind_int(next + 1, offset);
        }
        IdMap id_map;
        for (auto result = stmt->exec(c); !result->get_finished(); result->next(c)) {
          const int64_t id = result->rowid_at(0);
          std::optional<Glib::DateTime> date;
          // A null date or the value -1 means the date is unknown, and the identifier is then made
          // without one.
          if (!result->is_null_at(1) && result->int64_at(1) != -1)
            date = Glib::DateTime::create_now_local(result->int64_at(1));
          auto search_id = SearchEmailIdentifier::create(id, std::move(date));
          results.push_back(search_id);
          id_map[id] = search_id;
        }
        // Read in the same transaction, so the matched words belong to the same state of the table
        // as the ids.
        if (strip) matches = do_get_search_matches(cx, query, id_map, c);
        return Db::TransactionOutcome::DONE;
      },
      cancellable);

  if (results.empty()) co_return std::nullopt;
  if (!strip) co_return results;
  if (!matches) co_return std::nullopt;
  strip_greedy_results(query, *matches);
  ResultList kept;
  // Walks `results` rather than the unordered map, which keeps the newest-first order among the
  // messages that are left.
  for (const auto& id : results)
    if (matches->count(id)) kept.push_back(id);
  if (kept.empty()) co_return std::nullopt;
  co_return kept;
}

std::optional<SearchStore::MatchMap> SearchStore::do_get_search_matches(
    Db::Connection& cx, SearchQuery& query, const IdMap& id_map, const Cancellable& cancellable) const {
  if (id_map.empty()) return std::nullopt;
  // Parsed on the main loop by every caller of this store; a query parsed here would stem through
  // the master connection from a worker.
  auto expression = get_match_expression(query);
  if (!expression) return std::nullopt;
  std::vector<int64_t> ids;
  for (const auto& [id, identifier] : id_map) ids.push_back(id);
  // `offsets()` works only in a statement that has the MATCH itself, so the expression is matched
  // again here, now limited to the given rows. The two leading columns shift those of the table by
  // 2.
  auto stmt =
      cx.prepare("SELECT docid, offsets(MessageSearchTable), * FROM MessageSearchTable WHERE docid IN (" +
                 sql_append_ids(ids) + ") AND MessageSearchTable MATCH ?");
  stmt->bind_string(0, *expression);

  MatchMap matches;
  for (auto result = stmt->exec(cancellable); !result->get_finished(); result->next(cancellable)) {
    auto it = id_map.find(result->rowid_at(0));
    if (it == id_map.end()) continue;
    // Makes the entry even if no word can be read for the message; with an empty set it is later
    // stripped.
    WordSet& words = matches[it->second];
    std::istringstream offsets(result->nonnull_string_at(1));
    const int columns = stmt->get_column_count();
    long column, term, offset, size;
    // `offsets()` gives four numbers for each hit: column, term, byte offset and byte size. For "2
    // 0 6 5" and the subject "Hello world", result column 4 is read and bytes 6 to 10 give
    // "world". Hits outside the columns or past the end of the text are skipped.
    while (offsets >> column >> term >> offset >> size) {
      if (column < 0 || column + 2 >= columns || offset < 0 || size < 0) continue;
      const char* text = result->string_at(int(column) + 2);
      if (!text) continue;
      const std::string value(text);
      if (size_t(offset) > value.size()) continue;
      // Lower-cased because the typed words and stems it is compared with are lower case too.
      words.insert(String::down(value.substr(size_t(offset), size_t(size))));
    }
  }
  if (matches.empty()) return std::nullopt;
  return matches;
}

void SearchStore::strip_greedy_results(const SearchQuery& query, MatchMap& matches) const {
  // One good word keeps the whole message. It is good if it starts with a term as typed, with a
  // part of a quoted term, or with a stem that it exceeds by no more than this many bytes.
  const int64_t max_difference = query.get_max_difference_match_stem_lengths();
  int removed = 0;
  for (auto it = matches.begin(); it != matches.end();) {
    bool good = false;
    for (const auto& word : it->second) {
      for (const auto& term : query.get_all_terms()) {
        if (starts_with(word, term->get_parsed())) good = true;
        // A quoted term matches by the words it is made of.
        if (term->get_parsed().find('"') != std::string::npos)
          for (const auto& token : index_tokens(term->get_parsed()))
            if (starts_with(word, String::down(token))) good = true;
        const auto& stem = term->get_stemmed();
        // With a limit of 2, the stem "run" accepts "rung", 1 byte longer, but not "running", 4
        // bytes longer. The prefix test comes first, so the unsigned subtraction cannot go below
        // zero.
        if (stem && starts_with(word, *stem) && int64_t(word.size() - stem->size()) <= max_difference)
          good = true;
        if (good) break;
      }
      if (good) break;
    }
    if (good) {
      ++it;
    } else {
      // `erase` returns the next entry, so the iterator is advanced by hand only when the entry is
      // kept.
      it = matches.erase(it);
      ++removed;
    }
  }
  HLOG_DEBUG("Stripped %d emails from search for [%s] due to greedy stem matching", removed,
             query.get_raw().c_str());
}

Halcyra::Task<std::optional<SearchStore::WordSet>> SearchStore::get_search_matches_async(
    std::shared_ptr<Mirel::SearchQuery> query_in, IdList ids, Cancellable cancellable) {
  auto db = check_open();
  co_await db->flush_search_index_async();
  SearchQuery& query = check_search_query(query_in);
  // Must come before the transaction, whose body would otherwise parse and stem on a worker.
  prepare_search_query(query);
  // Ids that are not from the local store are passed over silently here, whereas `search_async`
  // raises for them.
  IdMap id_map;
  for (const auto& id : ids)
    if (auto local = std::dynamic_pointer_cast<ImapDB::EmailIdentifier>(id))
      id_map[local->get_message_id()] = local;

  std::optional<WordSet> words;
  co_await db->exec_transaction_async(
      Db::TransactionType::RO,
      [&](Db::Connection& cx, const Cancellable& c) {
        words.reset();
        auto matches = do_get_search_matches(cx, query, id_map, c);
        if (matches && !matches->empty()) {
          // Applied whatever the strategy or the terms, unlike in `search_async`. It removes whole
          // messages, not single words, so if all of them go the result is an empty set rather
          // than none.
          strip_greedy_results(query, *matches);
          words.emplace();
          for (const auto& [id, set] : *matches) words->insert(set.begin(), set.end());
        }
        return Db::TransactionOutcome::DONE;
      },
      std::move(cancellable));
  co_return words;
}

// ---- Filling the index

std::shared_ptr<Email> SearchStore::do_add_search_attachments(Db::Connection& cx,
                                                              const Glib::RefPtr<Gio::File>& data_dir,
                                                              std::shared_ptr<Email> email,
                                                              int64_t message_id,
                                                              const Cancellable& cancellable) const {
  return Folder::do_add_attachments(cx, data_dir, std::move(email), message_id, cancellable);
}

Halcyra::Task<bool> SearchStore::populate_search_table_batch_async(int limit, Cancellable cancellable) {
  const std::string email = get_search_account_email();
  HLOG_DEBUG("%s: Searching for up to %d missing indexed messages...", email.c_str(), limit);
  auto db = check_open();
  // What is staged is no candidate.
  co_await db->flush_search_index_async();
  const auto data_dir = db->get_db_file()->get_parent();
  // Candidates are the rows behind their message the job found at its start, then the messages without
  // a search row, read straight from the index rather than by comparing both tables' full id lists;
  // those that failed earlier in this job are not taken again.
  std::vector<int64_t> ids;
  while (!stale_.empty() && int(ids.size()) < limit) ids.push_back(stale_.extract(stale_.begin()).value());
  // The first `stale_taken` ids come from `stale_`; those the transaction selects are appended
  // after them.
  const size_t stale_taken = ids.size();
  const std::string missing =
      "SELECT id FROM MessageTable WHERE id NOT IN (SELECT docid FROM MessageSearchTable)";
  std::string sql = missing;
  if (!unindexable_.empty()) sql += " AND id NOT IN (" + sql_append_ids(unindexable_) + ")";
  sql += " ORDER BY id LIMIT ?";
  int count = 0, unindexed = 0;
  std::vector<int64_t> failed;
  co_await db->exec_transaction_async(
      Db::TransactionType::WR,
      [&](Db::Connection& cx, const Cancellable& c) {
        count = 0;
        failed.clear();
        // Cuts the list back to the stale ids, so a repeated run of the body does not collect the
        // missing ones twice.
        ids.resize(stale_taken);
        auto total = cx.prepare("SELECT COUNT(*) FROM (" + missing + ")")->exec(c);
        // The total for the progress monitor: messages without a search row, plus the stale ones
        // in this batch and those still waiting.
        unindexed = (total->get_finished() ? 0 : total->int_at(0)) + int(stale_taken + stale_.size());
        auto select = cx.prepare(sql);
        // The stale ids use up part of the batch: 12 of them under a limit of 50 leave room for 38
        // missing messages. A batch full of stale ids asks for 0 rows.
        select->bind_int(0, limit - int(stale_taken));
        for (auto result = select->exec(c); !result->get_finished(); result->next(c))
          ids.push_back(result->rowid_at(0));
        constexpr EmailField fields = EmailField::ORIGINATORS | EmailField::RECEIVERS | EmailField::SUBJECT |
                                      EmailField::HEADER | EmailField::BODY;
        for (int64_t id : ids) {
          // Counts attempts, failed ones included, because the return value tells whether the
          // candidates ran out, not how many were written.
          ++count;
          try {
            EmailField stored = EmailField::NONE;
            auto row = Folder::do_fetch_message_row(cx, id, fields, &stored, c);
            auto email = row->to_email(ImapDB::EmailIdentifier::create(id, nullptr));
            email = do_add_search_attachments(cx, data_dir, email, id, c);
            Folder::do_add_email_to_search_table(cx, id, *email, c);
          } catch (const Glib::Error& e) {
            // A cancel ends the whole batch, while an error with one message only marks that
            // message and lets the rest go on.
            if (g_cancellable_is_cancelled(c ? c->gobj() : nullptr)) throw;
            HLOG_WARNING("Error adding message %" PRId64 " to the search table: %s", id, e.what().c_str());
            failed.push_back(id);
          }
        }
        return Db::TransactionOutcome::DONE;
      },
      cancellable);
  // Merged only after the transaction has ended. The next batch then skips these ids; otherwise
  // the lowest failing ids would be selected again each time and the job would not end.
  unindexable_.insert(failed.begin(), failed.end());

  if (count > 0) {
    HLOG_DEBUG("%s: Found %d/%d missing indexed messages, %d remaining...", email.c_str(), count, limit,
               unindexed);
    auto monitor = get_search_index_monitor();
    if (monitor) {
      // The first batch with work sets the range and starts the monitor; later batches only add to
      // it.
      if (!monitor->get_is_in_progress()) {
        monitor->set_interval(0, unindexed);
        monitor->notify_start();
      }
      monitor->increment(count);
    }
  }
  // A full batch means there may be more. With exactly 50 candidates and a limit of 50, one more
  // batch runs, finds none and ends the job.
  co_return count < limit;
}

Halcyra::Task<void> SearchStore::populate_search_table_async(Cancellable cancellable) {
  const std::string email = get_search_account_email();
  HLOG_DEBUG("%s: Populating search table", email.c_str());
  // Forgetting the failures of an earlier job gives those messages another try in this one.
  unindexable_.clear();
  stale_.clear();
  // The rows of the index are written apart from the messages', so a crash can leave a row behind its
  // message: without the body, subject or sender the message has. Found once, at the start.
  try {
    auto db = check_open();
    co_await db->exec_transaction_async(
        Db::TransactionType::RO,
        [this](Db::Connection& cx, const Cancellable& c) {
          stale_.clear();
          // Reads the full-text table's own content table, whose column names carry the position
          // of the column, so reordering the search columns breaks this statement. `fields & 96 =
          // 96` requires both bits, 64 and 32. The NOT NULL tests keep a message that has no
          // subject or sender from being found stale in every job.
          auto select = cx.prepare(
              "SELECT m.id FROM MessageTable m JOIN MessageSearchTable_content s ON s.docid = m.id WHERE "
              "(s.c0body IS NULL AND m.fields & 96 = 96) OR (s.c2subject IS NULL AND m.fields & 16 = 16 AND "
              "m.subject IS NOT NULL) OR (s.c3from_field IS NULL AND m.fields & 2 = 2 AND m.from_field IS "
              "NOT "
              "NULL)");
          for (auto result = select->exec(c); !result->get_finished(); result->next(c))
            stale_.insert(result->rowid_at(0));
          return Db::TransactionOutcome::DONE;
        },
        cancellable);
  } catch (const Glib::Error& e) {
    // Failing to find stale rows is not fatal: the missing rows are still filled below.
    HLOG_DEBUG("Error looking for stale rows of the %s search table: %s", email.c_str(), e.what().c_str());
  }
  for (;;) {
    bool done = false;
    try {
      done = co_await populate_search_table_batch_async(POPULATE_BATCH_LIMIT, cancellable);
    } catch (const Glib::Error& e) {
      // A cancel arrives here as an error too, and either way the loop ends without raising.
      HLOG_DEBUG("Error populating %s search table: %s", email.c_str(), e.what().c_str());
      break;
    }
    if (done) break;
    // Leaves the database free for other work between batches. The pause does not take the
    // cancellable, so a cancel during it is seen by the next batch.
    co_await Scheduler::sleep_ms_async(POPULATE_BATCH_PAUSE_MS);
  }
  auto monitor = get_search_index_monitor();
  // Reached on every way out of the loop, so an error does not leave the monitor running. It was
  // not started if there was nothing to index.
  if (monitor && monitor->get_is_in_progress()) monitor->notify_finish();
  HLOG_DEBUG("%s: Done populating search table", email.c_str());
}

}  // namespace Mirel::ImapDB
