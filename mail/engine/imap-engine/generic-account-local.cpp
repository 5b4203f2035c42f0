// The generic account's operations on its local store alone: the full-text search and its matched
// words, the Message-ID search, fetching one stored email, and the folders holding emails (the
// outbox's own included); and the search results folder, made at each open beside the outbox.
#include <unordered_set>

#include "common/printf.h"
#include "mail/engine/api/email.h"
#include "mail/engine/api/engine-error.h"
#include "mail/engine/imap-db/outbox/outbox-folder.h"
#include "mail/engine/imap-db/search/search-folder.h"
#include "mail/engine/imap-engine/generic-account.h"
#include "mail/engine/imap/message/imap-db-email-identifier.h"

namespace Mirel::ImapEngine {

namespace {

// Only the local store's identifiers name its message rows.
std::shared_ptr<ImapDB::EmailIdentifier> check_local_id(const std::shared_ptr<EmailIdentifier>& id) {
  // A null id fails the cast just as a foreign one does, so the two share one error path; the
  // message then shows "(none)" where the id's text would be.
  auto local = std::dynamic_pointer_cast<ImapDB::EmailIdentifier>(id);
  if (!local)
    raise_engine_error(EngineError::INVALID_ARGUMENT,
                       Halcyra::format("EmailIdentifier %s not from ImapDB folder",
                                       id ? id->to_string().c_str() : "(none)"));
  return local;
}

}  // namespace

std::shared_ptr<Mirel::SearchFolder> GenericAccount::new_search_folder() {
  return ImapDB::SearchFolder::create(shared_from_this());
}

void GenericAccount::open_search_folder() {
  // A second call while the folder exists changes nothing, so the object others may already hold
  // stays the one in use.
  if (search_folder_) return;
  search_folder_ = new_search_folder();
  // The entry in local_only_folders_ is what keeps the folder through a refresh:
  // update_folders_async would otherwise take a path the server does not list for a deleted
  // folder.
  local_only_folders_[search_folder_->get_path()] = search_folder_;
}

std::shared_ptr<SearchQuery> GenericAccount::open_search(const std::string& query,
                                                         SearchQueryStrategy strategy) {
  return local_->open_search(query, strategy);
}

Halcyra::Task<std::optional<Account::IdList>> GenericAccount::local_search_async(
    std::shared_ptr<SearchQuery> query, int limit, int offset, std::optional<PathList> folder_blacklist,
    std::optional<IdList> search_ids, Glib::RefPtr<Gio::Cancellable> cancellable) {
  // Only the offset is checked here; the limit goes to the store as given.
  if (offset < 0) raise_engine_error(EngineError::INVALID_ARGUMENT, "Offset must not be negative");
  // The coroutine holds its own pointer to the store while it is suspended, so it does not depend
  // on the member keeping its value until the search ends.
  auto local = local_;
  auto found = co_await local->search_async(std::move(query), limit, offset, std::move(folder_blacklist),
                                            std::move(search_ids), std::move(cancellable));
  // No result and an empty result stay apart: the list is filled only when the store returned one,
  // and an engaged but empty one is passed on as an empty list.
  std::optional<IdList> ids;
  if (found) ids.emplace(found->begin(), found->end());
  co_return ids;
}

Halcyra::Task<std::optional<std::vector<std::string>>> GenericAccount::get_search_matches_async(
    std::shared_ptr<SearchQuery> query, IdList ids, Glib::RefPtr<Gio::Cancellable> cancellable) {
  // Every identifier is checked before the store is asked, so a single foreign one, such as the
  // outbox's, fails the whole call and no partial answer is given. This is stricter than
  // local_search_message_ids_async, which skips such identifiers.
  for (const auto& id : ids) check_local_id(id);
  auto local = local_;
  auto words =
      co_await local->get_search_matches_async(std::move(query), std::move(ids), std::move(cancellable));
  // As in local_search_async, an absent answer stays absent and is not turned into an empty list.
  std::optional<std::vector<std::string>> list;
  if (words) list.emplace(words->begin(), words->end());
  co_return list;
}

Halcyra::Task<std::optional<Account::EmailPaths>> GenericAccount::local_search_message_id_async(
    std::shared_ptr<RFC822::MessageID> message_id, EmailField requested_fields, bool partial_ok,
    std::optional<PathList> folder_blacklist, std::shared_ptr<EmailFlags> flag_blacklist,
    Glib::RefPtr<Gio::Cancellable> cancellable) {
  auto local = local_;
  auto found = co_await local->search_message_id_async(std::move(message_id), requested_fields, partial_ok,
                                                       std::move(folder_blacklist), std::move(flag_blacklist),
                                                       std::move(cancellable));
  co_return found;
}

Halcyra::Task<Account::MessageIDEmailPaths> GenericAccount::local_search_message_ids_async(
    std::vector<std::shared_ptr<RFC822::MessageID>> message_ids, EmailField requested_fields, bool partial_ok,
    std::optional<PathList> folder_blacklist, std::shared_ptr<EmailFlags> flag_blacklist,
    Glib::RefPtr<Gio::Cancellable> cancellable, IdList leave_out) {
  auto local = local_;
  // Identifiers of other kinds (the outbox's) name no row of the store.
  std::unordered_set<int64_t> rows;
  // The size is an upper bound, since skipped identifiers add nothing and repeated ones merge. Two
  // identifiers of row 7 and one of the outbox reserve room for three and leave the set {7}. A
  // null entry is skipped too, because its cast gives null.
  rows.reserve(leave_out.size());
  for (const auto& id : leave_out)
    if (auto* stored = dynamic_cast<const ImapDB::EmailIdentifier*>(id.get()))
      rows.insert(stored->get_message_id());
  auto found = co_await local->search_message_ids_async(
      std::move(message_ids), requested_fields, partial_ok, std::move(folder_blacklist),
      std::move(flag_blacklist), std::move(cancellable), std::move(rows));
  co_return found;
}

Halcyra::Task<std::shared_ptr<Email>> GenericAccount::local_fetch_email_async(
    std::shared_ptr<EmailIdentifier> id, EmailField required_fields,
    Glib::RefPtr<Gio::Cancellable> cancellable) {
  // The check comes before any waiting on the store, and its result is the typed pointer that the
  // store's fetch takes.
  auto local_id = check_local_id(id);
  auto local = local_;
  auto email =
      co_await local->fetch_email_async(std::move(local_id), required_fields, std::move(cancellable));
  co_return email;
}

Halcyra::Task<std::optional<Account::IdPaths>> GenericAccount::get_containing_folders_async(
    IdList ids, Glib::RefPtr<Gio::Cancellable> cancellable) {
  // The account is used again after the first wait, for outbox_, so the coroutine keeps it alive
  // itself.
  auto hold = shared_from_this();
  // The identifiers are passed without a move here because the outbox needs the same list below,
  // where they are moved on their last use.
  auto stored = co_await local_->get_containing_folders_async(ids, cancellable);
  // When the store finds nothing the map starts out empty, so the outbox still has something to
  // add its own emails to.
  IdPaths map = stored ? std::move(*stored) : IdPaths();
  // The outbox is the account's here, not the store's, so its own emails are added on this side.
  if (auto outbox = outbox_)
    co_await outbox->add_to_containing_folders_async(std::move(ids), map, cancellable);
  // The caller gets no value when neither side found a folder, never an engaged but empty map.
  std::optional<IdPaths> result;
  if (!map.empty()) result = std::move(map);
  co_return result;
}

}  // namespace Mirel::ImapEngine
