#pragma once
// Full-text search of one account's local store over "MessageSearchTable": parsing the user's text
// into terms, stemming free words through "TokenizerTable", one MATCH expression for the whole query
// (column filters for field terms), newest-first results with limit and offset, the words each message
// matched and the filter that drops matches too far from a stem; and the background job that writes
// the search rows of messages that have none.
//
// The local account store derives from this and supplies its database, its label, its address and its
// search index monitor.
#include <giomm/cancellable.h>
#include <giomm/file.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/task.h"
#include "mail/engine/api/email-identifier.h"
#include "mail/engine/api/folder-path.h"
#include "mail/engine/api/interval-progress-monitor.h"
#include "mail/engine/db/connection.h"
#include "mail/engine/imap-db/database.h"
#include "mail/engine/imap-db/search/search-email-identifier.h"
#include "mail/engine/imap-db/search/search-query.h"

namespace Mirel {
class Email;
}

namespace Mirel::ImapDB {

class SearchStore {
 public:
  using IdList = std::vector<std::shared_ptr<Mirel::EmailIdentifier>>;
  // A null path stands for the messages that lie in no folder.
  using PathList = std::vector<std::shared_ptr<FolderPath>>;
  using ResultList = std::vector<std::shared_ptr<SearchEmailIdentifier>>;
  using WordSet = std::set<std::string>;
  using IdMap = std::map<int64_t, std::shared_ptr<ImapDB::EmailIdentifier>>;
  using MatchMap = std::unordered_map<std::shared_ptr<Mirel::EmailIdentifier>, WordSet,
                                      Mirel::EmailIdentifier::Hash, Mirel::EmailIdentifier::Equal>;

  static constexpr int POPULATE_BATCH_LIMIT = 50;
  static constexpr unsigned POPULATE_BATCH_PAUSE_MS = 50;

  virtual ~SearchStore() = default;

  // None while the store is closed.
  virtual std::shared_ptr<Database> get_search_db() const = 0;
  // The account's label in messages.
  virtual std::string get_search_label() const = 0;
  // The account's own address, which "me" stands for in address fields.
  virtual std::string get_search_account_email() const = 0;
  virtual std::shared_ptr<IntervalProgressMonitor> get_search_index_monitor() const = 0;

  std::shared_ptr<SearchQuery> open_search(const std::string& raw, SearchQueryStrategy strategy) const;

  // The matching messages (in no order), or none. `limit` above 0 caps them, skipping the `offset`
  // newest; `search_ids` restricts the search to those messages.
  Halcyra::Task<std::optional<ResultList>> search_async(std::shared_ptr<Mirel::SearchQuery> query, int limit,
                                                        int offset, std::optional<PathList> folder_blacklist,
                                                        std::optional<IdList> search_ids,
                                                        Glib::RefPtr<Gio::Cancellable> cancellable = {});
  // The words of those messages that the query matched, or none.
  Halcyra::Task<std::optional<WordSet>> get_search_matches_async(
      std::shared_ptr<Mirel::SearchQuery> query, IdList ids, Glib::RefPtr<Gio::Cancellable> cancellable = {});
  // Inside a transaction: the matched words of each message of `id_map` (row id to identifier).
  std::optional<MatchMap> do_get_search_matches(Db::Connection& cx, SearchQuery& query, const IdMap& id_map,
                                                const Glib::RefPtr<Gio::Cancellable>& cancellable) const;

  // Seconds from the store's open to the start of the job: the account's ordinal, 0 to 10, plus 5, so
  // several accounts opening together do not fill their indexes at once.
  static unsigned populate_delay_sec(int ordinal) { return unsigned(std::clamp(ordinal, 0, 10)) + 5; }
  // Writes the missing search rows in batches of 50, 50 ms apart; never raises.
  Halcyra::Task<void> populate_search_table_async(Glib::RefPtr<Gio::Cancellable> cancellable = {});
  // True when the batch found fewer than `limit` messages to index.
  Halcyra::Task<bool> populate_search_table_batch_async(int limit,
                                                        Glib::RefPtr<Gio::Cancellable> cancellable);

  // Parses the raw text into terms once.
  void prepare_search_query(SearchQuery& query) const;
  // The one expression matched against the whole table, or none when every word was dropped.
  std::optional<std::string> get_match_expression(SearchQuery& query) const;
  // The (column, quoted phrase) of each field term of several words, which the search holds to its
  // column beside the expression.
  std::vector<std::pair<std::string, std::string>> get_column_phrases(SearchQuery& query) const;
  // The stem of `word` under the query's limits, or none.
  std::optional<std::string> stem_search_term(const SearchQuery& query, const std::string& word) const;

 protected:
  // Appends the stored attachments of a message (kept under the account folder `data_dir`) to its
  // email before it is indexed, so their names are searchable as when the email was stored.
  virtual std::shared_ptr<Email> do_add_search_attachments(
      Db::Connection& cx, const Glib::RefPtr<Gio::File>& data_dir, std::shared_ptr<Email> email,
      int64_t message_id, const Glib::RefPtr<Gio::Cancellable>& cancellable) const;

 private:
  std::shared_ptr<Database> check_open() const;
  SearchQuery& check_search_query(const std::shared_ptr<Mirel::SearchQuery>& query) const;
  std::optional<std::string> extract_field_from_token(const std::vector<std::string>& parts,
                                                      std::string& word) const;
  void strip_greedy_results(const SearchQuery& query, MatchMap& matches) const;

  // Messages that could not be indexed in the current job: not collected again.
  std::set<int64_t> unindexable_;
  // Messages whose row the job found behind them, not yet written again.
  std::set<int64_t> stale_;
};

}  // namespace Mirel::ImapDB
