#pragma once
// The account's search results: a local folder whose contents are the newest 1000 messages that match
// the current query, kept in step with the account while a query is set (mail that becomes complete
// locally is searched and added, removed mail leaves unless it still matches elsewhere). Removing from
// it removes from the real folders that hold the messages. Works only through the account's
// operations.
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/connections.h"
#include "mail/engine/api/account.h"
#include "mail/engine/api/folder-root.h"
#include "mail/engine/api/folder-support-remove.h"
#include "mail/engine/api/search-folder.h"
#include "mail/engine/imap-db/search/search-email-identifier.h"
#include "mail/engine/nonblocking/mutex.h"

namespace Mirel::ImapDB {

class SearchFolderProperties : public FolderProperties {
 public:
  SearchFolderProperties(int total, int unread)
      : FolderProperties(total, unread, Trillian::FALSE_, Trillian::FALSE_, Trillian::TRUE_, true, true,
                         false) {}
  void set_total(int total) { set_email_total(total); }
};

class SearchFolderRoot : public FolderRoot {
 public:
  static constexpr const char* MAGIC_BASENAME = "$MirelSearchFolder$";
  SearchFolderRoot() : FolderRoot(MAGIC_BASENAME, std::nullopt, false, false) {}
};

class SearchFolder : public Mirel::SearchFolder, public FolderSupportRemove {
 public:
  using ResultSet = std::set<std::shared_ptr<SearchEmailIdentifier>, SearchEmailIdentifier::Descending>;

  static constexpr int MAX_RESULT_EMAILS = 1000;

  static std::shared_ptr<SearchFolder> create(const std::shared_ptr<Account>& account);

  // Starts the search and returns; its outcome shows through the folder's signals.
  void search(const std::string& query, SearchQueryStrategy strategy,
              Glib::RefPtr<Gio::Cancellable> cancellable = {}) override;
  // The same, for a caller that waits; raises the update's error after announcing the query.
  Halcyra::Task<void> set_search_query_async(std::string query, SearchQueryStrategy strategy,
                                             Glib::RefPtr<Gio::Cancellable> cancellable = {});
  void clear() override;
  Halcyra::Task<std::optional<std::vector<std::string>>> get_search_matches_async(
      IdList ids, Glib::RefPtr<Gio::Cancellable> cancellable = {}) override;

  Halcyra::Task<Boundaries> find_boundaries_async(IdList ids,
                                                  Glib::RefPtr<Gio::Cancellable> cancellable = {}) override;
  Halcyra::Task<std::optional<EmailList>> list_email_by_id_async(
      std::shared_ptr<Mirel::EmailIdentifier> initial_id, int count, EmailField required_fields,
      FolderListFlags flags, Glib::RefPtr<Gio::Cancellable> cancellable = {}) override;
  Halcyra::Task<std::optional<EmailList>> list_email_by_sparse_id_async(
      IdList ids, EmailField required_fields, FolderListFlags flags,
      Glib::RefPtr<Gio::Cancellable> cancellable = {}) override;
  // Not supported: fails with UNSUPPORTED.
  Halcyra::Task<std::optional<FieldMap>> list_local_email_fields_async(
      IdList ids, Glib::RefPtr<Gio::Cancellable> cancellable = {}) override;
  Halcyra::Task<std::shared_ptr<Email>> fetch_email_async(
      std::shared_ptr<Mirel::EmailIdentifier> id, EmailField required_fields, FolderListFlags flags,
      Glib::RefPtr<Gio::Cancellable> cancellable = {}) override;
  // Removes the messages from the folders that hold them.
  Halcyra::Task<void> remove_email_async(IdList ids,
                                         Glib::RefPtr<Gio::Cancellable> cancellable = {}) override;

  // Newest first.
  const ResultSet& get_results() const { return search_results_; }
  // An update of the results (a search, new or removed mail) is under way.
  bool is_updating() const { return updates_running_ > 0; }

 protected:
  explicit SearchFolder(const std::shared_ptr<Account>& account);
  // Connects to the account's signals that keep the results current; run once by create().
  void follow_account(Account& account);

 private:
  void on_folders_available_unavailable(const std::optional<Account::FolderList>& available);
  void on_email_locally_complete(const IdList& ids);
  void on_email_removed(const IdList& ids);
  static Halcyra::Task<void> append_new_email_async(std::shared_ptr<SearchFolder> self,
                                                    std::shared_ptr<SearchQuery> query, IdList ids);
  static Halcyra::Task<void> handle_removed_email_async(std::shared_ptr<SearchFolder> self,
                                                        std::shared_ptr<SearchQuery> query, IdList ids);
  static Halcyra::Task<void> run_search_async(std::shared_ptr<SearchFolder> self, std::string query,
                                              SearchQueryStrategy strategy,
                                              Glib::RefPtr<Gio::Cancellable> cancellable);
  // Searches again (restricted to `added` or `removed` when given) and applies the difference.
  Halcyra::Task<void> do_search_async(std::shared_ptr<SearchQuery> query, std::optional<IdList> added,
                                      std::optional<IdList> removed,
                                      Glib::RefPtr<Gio::Cancellable> cancellable);
  std::shared_ptr<Account> account() const;

  std::shared_ptr<SearchFolderProperties> search_properties_;
  // A null entry excludes the messages that lie in no folder.
  Account::PathList exclude_folders_;
  ResultSet search_results_;
  std::shared_ptr<Nonblocking::Mutex> result_mutex_ = Nonblocking::Mutex::create();
  int updates_running_ = 0;
  Halcyra::Connections connections_;
};

}  // namespace Mirel::ImapDB
