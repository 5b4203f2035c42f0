/*
 * Keeps a sorted set of search hits in step with an account. A new search, newly complete mail and
 * removed mail each claim result_mutex_ and go through do_search_async, which runs the account's
 * local search, compares the hits with search_results_, changes the set and then signals the
 * difference. Listing by id claims the same mutex, so it does not start in the middle of such an
 * update. The account's signals start their work as spawned tasks, while fetches and removals are
 * passed on to the account and its folders.
 */
#include "mail/engine/imap-db/search/search-folder.h"

#include <algorithm>
#include <exception>
#include <unordered_set>

#include "common/log.h"
#include "mail/engine/api/email.h"
#include "mail/engine/api/engine-error.h"

namespace Mirel::ImapDB {

namespace {

using Cancellable = Glib::RefPtr<Gio::Cancellable>;

// No result at all becomes an empty list. Identifiers of another kind are left out, since the
// result set orders its entries by received date.
std::vector<std::shared_ptr<SearchEmailIdentifier>> array_list_from_results(
    const std::optional<Account::IdList>& results) {
  std::vector<std::shared_ptr<SearchEmailIdentifier>> list;
  if (!results) return list;
  for (const auto& id : *results)
    if (auto search_id = std::dynamic_pointer_cast<SearchEmailIdentifier>(id)) list.push_back(search_id);
  return list;
}

// Releases the mutex on every path out of a claimed section.
struct Claim {
  Nonblocking::Mutex& mutex;
  int token;
  int& running;
  // The token is an argument, so the wait for the mutex is over before the count rises: a task
  // still waiting does not count as a running update.
  Claim(Nonblocking::Mutex& m, int t, int& r) : mutex(m), token(t), running(r) { ++running; }
  ~Claim() {
    --running;
    if (token >= 0) mutex.release(token);
  }
};

}  // namespace

std::shared_ptr<SearchFolder> SearchFolder::create(const std::shared_ptr<Account>& account) {
  std::shared_ptr<SearchFolder> folder(new SearchFolder(account));
  // Must come after a shared_ptr owns the folder, because the handlers connected here call
  // shared_from_this(), which throws on an object without an owner.
  folder->follow_account(*account);
  return folder;
}

void SearchFolder::follow_account(Account& account) {
  // The handlers capture a bare pointer to the folder, so the connections gathered in connections_
  // must not outlive it.
  connections_ += account.signal_folders_available_unavailable().connect(
      [this](const std::optional<Account::FolderList>& available, const std::optional<Account::FolderList>&) {
        on_folders_available_unavailable(available);
      });
  connections_ += account.signal_email_locally_complete().connect(
      [this](const std::shared_ptr<Folder>&, const IdList& ids) { on_email_locally_complete(ids); });
  connections_ += account.signal_email_removed().connect(
      [this](const std::shared_ptr<Folder>&, const IdList& ids) { on_email_removed(ids); });
}

SearchFolder::SearchFolder(const std::shared_ptr<Account>& account)
    : Mirel::SearchFolder(account, std::make_shared<SearchFolderProperties>(0, 0),
                          std::make_shared<SearchFolderRoot>()),
      search_properties_(std::static_pointer_cast<SearchFolderProperties>(get_properties())) {
  exclude_folders_.push_back(nullptr);
}

std::shared_ptr<Account> SearchFolder::account() const {
  // Callers get either a non-null account or a NOT_AVAILABLE error, so they use the result without
  // a test.
  auto account = get_account();
  if (!account) raise_engine_error(EngineError::NOT_AVAILABLE, "The search folder's account is gone");
  return account;
}

// ---- Following the account

void SearchFolder::on_folders_available_unavailable(const std::optional<Account::FolderList>& available) {
  // Folders that become unavailable are not looked at, and their paths stay excluded.
  if (!available) return;
  for (const auto& folder : *available) {
    const auto type = folder->get_special_folder_type();
    if (type != SpecialFolderType::DRAFTS && type != SpecialFolderType::SPAM &&
        type != SpecialFolderType::TRASH)
      continue;
    auto path = folder->get_path();
    // A folder that becomes available again is already listed and must not be added twice. The
    // test of p skips the null entry from the constructor, which has no path to compare.
    bool known = std::any_of(exclude_folders_.begin(), exclude_folders_.end(),
                             [&](const std::shared_ptr<FolderPath>& p) { return p && *p == *path; });
    if (!known) exclude_folders_.push_back(path);
  }
}

void SearchFolder::on_email_locally_complete(const IdList& ids) {
  // Without a query there is nothing to match new mail against. The task gets a shared pointer to
  // the folder and its own copy of the ids, since it can run on after this handler has returned.
  if (auto query = get_search_query())
    Halcyra::spawn(
        append_new_email_async(std::static_pointer_cast<SearchFolder>(shared_from_this()), query, ids),
        "search folder append");
}

void SearchFolder::on_email_removed(const IdList& ids) {
  if (auto query = get_search_query())
    Halcyra::spawn(
        handle_removed_email_async(std::static_pointer_cast<SearchFolder>(shared_from_this()), query, ids),
        "search folder removal");
}

Halcyra::Task<void> SearchFolder::append_new_email_async(std::shared_ptr<SearchFolder> self,
                                                         std::shared_ptr<SearchQuery> query, IdList ids) {
  try {
    Claim claim(*self->result_mutex_, co_await self->result_mutex_->claim_async(), self->updates_running_);
    // Given as added, the ids limit the search to the new mail and rule out drops: if one of three
    // new messages matches, that one is inserted and the earlier hits stay.
    std::optional<IdList> added = ids;
    co_await self->do_search_async(query, std::move(added), std::nullopt, {});
  } catch (const Glib::Error& e) {
    // Nobody waits for this spawned task, so the error ends here. A failed search leaves the
    // results as they were, because they change only after it returns.
    HLOG_DEBUG("Error appending new email to search results: %s", e.what().c_str());
  }
}

Halcyra::Task<void> SearchFolder::handle_removed_email_async(std::shared_ptr<SearchFolder> self,
                                                             std::shared_ptr<SearchQuery> query, IdList ids) {
  try {
    Claim claim(*self->result_mutex_, co_await self->result_mutex_->claim_async(), self->updates_running_);
    // Collects the set's own entries in place of the ids from the signal: do_search_async casts
    // each one to SearchEmailIdentifier and erases it by its date, which a plain identifier lacks.
    IdList relevant;
    for (const auto& id : ids)
      if (id)
        if (auto entry = SearchEmailIdentifier::collection_get_email_identifier(self->search_results_, *id))
          relevant.push_back(entry);
    if (!relevant.empty()) {
      std::optional<IdList> removed = std::move(relevant);
      co_await self->do_search_async(query, std::nullopt, std::move(removed), {});
    }
  } catch (const Glib::Error& e) {
    HLOG_DEBUG("Error removing removed email from search results: %s", e.what().c_str());
  }
}

// ---- Searching

void SearchFolder::search(const std::string& query, SearchQueryStrategy strategy, Cancellable cancellable) {
  Halcyra::spawn(run_search_async(std::static_pointer_cast<SearchFolder>(shared_from_this()), query, strategy,
                                  std::move(cancellable)),
                 "search folder search");
}

Halcyra::Task<void> SearchFolder::run_search_async(std::shared_ptr<SearchFolder> self, std::string query,
                                                   SearchQueryStrategy strategy, Cancellable cancellable) {
  try {
    co_await self->set_search_query_async(std::move(query), strategy, std::move(cancellable));
  } catch (const Glib::Error& e) {
    HLOG_DEBUG("Search error: %s", e.what().c_str());
  }
}

Halcyra::Task<void> SearchFolder::set_search_query_async(std::string text, SearchQueryStrategy strategy,
                                                         Cancellable cancellable) {
  // Keeps the folder alive while the search is suspended, even if the caller lets go of it.
  auto hold = shared_from_this();
  auto query = account()->open_search(text, strategy);
  std::exception_ptr failure;
  {
    Claim claim(*result_mutex_, co_await result_mutex_->claim_async(), updates_running_);
    try {
      co_await do_search_async(query, std::nullopt, std::nullopt, cancellable);
    } catch (...) {
      // Held back so that the query is still set and announced when its search fails; the caller
      // gets the error after that.
      failure = std::current_exception();
    }
  }
  set_search_query(query);
  notify_search_query_changed(query);
  if (failure) std::rethrow_exception(failure);
}

Halcyra::Task<void> SearchFolder::do_search_async(std::shared_ptr<SearchQuery> query,
                                                  std::optional<IdList> added, std::optional<IdList> removed,
                                                  Cancellable cancellable) {
  // The callers give added, removed or neither. Added can only insert, removed can only drop, and
  // a full search with neither does both.
  std::optional<IdList> restriction = added ? added : removed;
  auto owner = account();
  // A copy, so a folder that becomes available during the search does not alter the list in use.
  std::optional<Account::PathList> excluded = exclude_folders_;
  auto results = co_await owner->local_search_async(query, MAX_RESULT_EMAILS, 0, std::move(excluded),
                                                    restriction, std::move(cancellable));
  auto found = array_list_from_results(std::move(results));
  // Row ids in a hash set spare the drop tests below a walk through all the hits for every entry.
  std::unordered_set<int64_t> found_rows;
  for (const auto& id : found) found_rows.insert(id->get_message_id());

  std::vector<std::shared_ptr<SearchEmailIdentifier>> inserted, dropped;
  if (!removed)
    for (const auto& id : found)
      if (!SearchEmailIdentifier::collection_get_email_identifier(search_results_, *id))
        inserted.push_back(id);
  // For a full search with A and B held and B and C found, C was inserted above, A is dropped here
  // and B causes no signal.
  if (!added) {
    if (removed) {
      // A restricted search says nothing about the other hits, so only the ids handed in may be
      // dropped, and of those only the ones no longer found.
      for (const auto& id : *removed)
        if (auto entry = std::dynamic_pointer_cast<SearchEmailIdentifier>(id);
            entry && !found_rows.count(entry->get_message_id()))
          dropped.push_back(entry);
    } else {
      for (const auto& entry : search_results_)
        if (!found_rows.count(entry->get_message_id())) dropped.push_back(entry);
    }
  }

  // The changes were gathered first because erasing inside the loop over search_results_ would
  // invalidate its iterator.
  for (const auto& id : dropped) search_results_.erase(id);
  for (const auto& id : inserted) search_results_.insert(id);
  // Set and total are both final before the first signal, so a listener that reads them sees the
  // finished state.
  search_properties_->set_total(int(search_results_.size()));

  auto reason = FolderCountChangeReason::NONE;
  if (!inserted.empty()) {
    notify_email_inserted(IdList(inserted.begin(), inserted.end()));
    reason = reason | FolderCountChangeReason::INSERTED;
  }
  if (!dropped.empty()) {
    notify_email_removed(IdList(dropped.begin(), dropped.end()));
    reason = reason | FolderCountChangeReason::REMOVED;
  }
  // One count signal covers both changes, with the reasons combined, and an update that changed
  // nothing sends none.
  if (reason != FolderCountChangeReason::NONE)
    notify_email_count_changed(int(search_results_.size()), reason);
}

void SearchFolder::clear() {
  // Copied before the set is emptied, because the removal signal has to name the hits that were
  // held.
  IdList previous(search_results_.begin(), search_results_.end());
  search_results_.clear();
  search_properties_->set_total(0);
  notify_email_removed(previous);
  notify_email_count_changed(0, FolderCountChangeReason::REMOVED);
  if (get_search_query()) {
    set_search_query(nullptr);
    notify_search_query_changed(nullptr);
  }
}

Halcyra::Task<std::optional<std::vector<std::string>>> SearchFolder::get_search_matches_async(
    IdList ids, Cancellable cancellable) {
  // Held in a local, so a change of query during the await does not affect this call.
  auto query = get_search_query();
  if (!query) co_return std::nullopt;
  auto owner = account();
  co_return co_await owner->get_search_matches_async(query, std::move(ids), std::move(cancellable));
}

// ---- Listing

Halcyra::Task<std::shared_ptr<Email>> SearchFolder::fetch_email_async(
    std::shared_ptr<Mirel::EmailIdentifier> id, EmailField required_fields, FolderListFlags,
    Cancellable cancellable) {
  // The flags are ignored: the account's local fetch answers whatever they ask for.
  auto owner = account();
  co_return co_await owner->local_fetch_email_async(std::move(id), required_fields, std::move(cancellable));
}

Halcyra::Task<std::optional<Folder::EmailList>> SearchFolder::list_email_by_id_async(
    std::shared_ptr<Mirel::EmailIdentifier> initial_id, int count, EmailField required_fields,
    FolderListFlags flags, Cancellable cancellable) {
  // From here count is at least 1, so end below always lies beyond start in the direction of the
  // walk.
  if (count <= 0) co_return std::nullopt;
  auto hold = shared_from_this();
  EmailList emails;
  std::exception_ptr failure;
  {
    Claim claim(*result_mutex_, co_await result_mutex_->claim_async(), updates_running_);
    // The copy gives index access in both directions and stays fixed during the fetches, while
    // clear() can empty the set without claiming the mutex.
    std::vector<std::shared_ptr<SearchEmailIdentifier>> results(search_results_.begin(),
                                                                search_results_.end());
    const bool oldest_first = is_oldest_to_newest(flags);
    long start = 0;
    if (initial_id)
      for (size_t i = 0; i < results.size(); ++i)
        if (results[i]->equal_to(*initial_id)) {
          start = long(i);
          break;
        }
    // Index 0 is the newest hit, so a walk from the oldest begins at the last index.
    if (!initial_id && oldest_first) start = long(results.size()) - 1;
    if (results.empty()) start = -1;
    if (start >= 0) {
      const long step = oldest_first ? -1 : 1;
      if (initial_id && !is_including_id(flags)) start += step;
      // With five results, the id at index 2 and count 2, leaving the id out, newest first starts
      // at 3 with end 5 and reads 3 and 4; oldest first starts at 1 with end -1 and reads 1 and 0.
      const long end = start + long(count) * step;
      try {
        // The range tests are needed because count may reach past the results: from index 3 of
        // five with count 10, end is 13 but the walk stops at 5.
        for (long i = start; i >= 0 && i < long(results.size()) && i != end; i += step) {
          try {
            std::shared_ptr<Mirel::EmailIdentifier> id = results[size_t(i)];
            emails.push_back(co_await fetch_email_async(std::move(id), required_fields, flags, cancellable));
          } catch (const Glib::Error& e) {
            // A message that is gone or lacks the wanted fields is skipped but still uses up one
            // of count, so the list can be shorter than asked. Other errors end the walk.
            if (!is_engine_error(e, EngineError::NOT_FOUND) &&
                !is_engine_error(e, EngineError::MISSING_FIELDS))
              throw;
          }
        }
      } catch (...) {
        // Raised again once the claim has ended; the emails fetched so far are given up.
        failure = std::current_exception();
      }
    }
  }
  if (failure) std::rethrow_exception(failure);
  if (emails.empty()) co_return std::nullopt;
  co_return emails;
}

Halcyra::Task<std::optional<Folder::EmailList>> SearchFolder::list_email_by_sparse_id_async(
    IdList ids, EmailField required_fields, FolderListFlags flags, Cancellable cancellable) {
  auto hold = shared_from_this();
  // No claim is needed, as search_results_ is not read. Unlike the listing by id, no error is
  // skipped: one failed fetch fails the whole call.
  EmailList emails;
  for (const auto& id : ids)
    emails.push_back(co_await fetch_email_async(id, required_fields, flags, cancellable));
  if (emails.empty()) co_return std::nullopt;
  co_return emails;
}

Halcyra::Task<std::optional<Folder::FieldMap>> SearchFolder::list_local_email_fields_async(IdList,
                                                                                           Cancellable) {
  HLOG_DEBUG("Search folder does not implement list_local_email_fields_async");
  raise_engine_error(EngineError::UNSUPPORTED,
                     "Search folder does not implement list_local_email_fields_async");
  // The co_return makes this a coroutine, so the error arrives through the awaited task and not
  // from the call itself.
  co_return std::nullopt;
}

Halcyra::Task<Folder::Boundaries> SearchFolder::find_boundaries_async(IdList ids, Cancellable) {
  std::vector<std::shared_ptr<SearchEmailIdentifier>> held;
  for (const auto& id : ids)
    if (auto search_id = std::dynamic_pointer_cast<SearchEmailIdentifier>(id))
      if (SearchEmailIdentifier::collection_get_email_identifier(search_results_, *search_id))
        held.push_back(search_id);
  // Oldest first, the reverse of the set's order. A single held id becomes both boundaries.
  std::sort(held.begin(), held.end(), [](const auto& a, const auto& b) { return a->compare_to(*b) < 0; });
  // The set is not read after this await, so the answer rests on one state of it without a claim.
  co_await Halcyra::idle(G_PRIORITY_DEFAULT);
  if (held.empty()) co_return Boundaries{};
  co_return Boundaries{held.front(), held.back()};
}

// ---- Removing

Halcyra::Task<void> SearchFolder::remove_email_async(IdList ids, Cancellable cancellable) {
  auto hold = shared_from_this();
  auto acct = account();
  auto containing = co_await acct->get_containing_folders_async(ids, cancellable);
  if (!containing) co_return;
  // Groups the ids by folder so that each folder is opened once: messages 7 and 9 in one folder
  // and 12 in another give two entries, the first with two ids.
  std::vector<std::pair<std::shared_ptr<FolderPath>, IdList>> by_path;
  for (const auto& [id, path] : *containing) {
    const FolderPath& wanted = *path;  // clang 14 cannot capture a structured binding
    auto it = std::find_if(by_path.begin(), by_path.end(),
                           [&](const auto& entry) { return *entry.first == wanted; });
    if (it == by_path.end()) {
      by_path.emplace_back(path, IdList{});
      // emplace_back can move the vector's storage, which invalidates the iterator from the
      // search, so it is taken anew.
      it = by_path.end() - 1;
    }
    it->second.push_back(id);
  }
  for (auto& [path, path_ids] : by_path) {
    auto folder = co_await acct->fetch_folder_async(path, cancellable);
    auto remover = dynamic_cast<FolderSupportRemove*>(folder.get());
    // A folder that does not support removal is passed over, and its messages stay.
    if (!remover) continue;
    HLOG_DEBUG("Search folder removing %d emails from %s", int(path_ids.size()), folder->to_string().c_str());
    // True while a close is owed: set once the open succeeds and cleared before the close, so a
    // failed open needs no close and a failed close is not repeated.
    bool opened = false;
    std::optional<Glib::Error> error;
    try {
      co_await folder->open_async(FolderOpenFlags::FAST_OPEN, cancellable);
      opened = true;
      co_await remover->remove_email_async(path_ids, cancellable);
      opened = false;
      co_await folder->close_async(cancellable);
    } catch (const Glib::Error& e) {
      // A catch handler cannot contain co_await, so the error is carried out and the folder is
      // closed below.
      error = e;
    }
    // A failure is logged and the loop goes on, so one folder does not keep the others from being
    // handled.
    if (!error) continue;
    HLOG_DEBUG("Error removing messages in %s: %s", folder->to_string().c_str(), error->what().c_str());
    if (opened) {
      try {
        // Closes without the caller's cancellable, which may be the very reason the removal
        // failed.
        co_await folder->close_async({});
      } catch (const Glib::Error& e) {
        HLOG_DEBUG("Error closing folder %s: %s", folder->to_string().c_str(), e.what().c_str());
      }
    }
  }
}

}  // namespace Mirel::ImapDB
