/*
 * Groups emails into conversations by the message IDs they share, and keeps the list of
 * conversations in step with two maps, from email identifier and from message ID to conversation.
 * An added email looks up its ancestors in the message ID map: no match creates a conversation,
 * one match extends it, and several are merged first. Removal undoes the map entries and drops a
 * conversation that has no emails left. Both directions return what changed, with a conversation's
 * emails listed per conversation. The coroutines suspend during account lookups, when the set may
 * change, so they test membership again afterwards.
 */
#include "mail/engine/app/conversation-monitor/conversation-set.h"

#include <algorithm>

#include "mail/engine/app/conversation-monitor/conversation-monitor.h"
#include "mail/engine/common/logging.h"

namespace Mirel::App {

namespace {
template <class List, class T>
bool erase_value(List& list, const T& value) {
  auto it = std::find(list.begin(), list.end(), value);
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}
template <class List, class T>
bool has_value(const List& list, const T& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}
}  // namespace

// index_ gives the position of a conversation in entries_, which keeps the order of first
// insertion. The raw pointer keys stay valid because the entry itself holds the conversation. An
// email already listed for the conversation is not listed twice.
void ConversationSet::ConversationEmails::add(const std::shared_ptr<Conversation>& conversation,
                                              const std::shared_ptr<Email>& email) {
  auto [it, fresh] = index_.emplace(conversation.get(), entries_.size());
  if (fresh) {
    entries_.emplace_back(conversation, EmailList{email});
    return;
  }
  auto& emails = entries_[it->second].second;
  if (!has_value(emails, email)) emails.push_back(email);
}

void ConversationSet::ConversationEmails::remove_key(const std::shared_ptr<Conversation>& conversation) {
  if (!index_.erase(conversation.get())) return;
  std::erase_if(entries_, [&](const auto& entry) { return entry.first == conversation; });
  // Erasing shifts the later entries, so their positions are rewritten: with A, B, C at 0, 1, 2,
  // removing A puts B at 0 and C at 1.
  for (size_t i = 0; i < entries_.size(); ++i) index_[entries_[i].first.get()] = i;
}

bool ConversationSet::ConversationEmails::contains(const std::shared_ptr<Conversation>& conversation) const {
  return get(conversation) != nullptr;
}

// Returns null for an unknown conversation. The pointer leads into entries_, so use it before the
// next add() or remove_key().
const ConversationSet::EmailList* ConversationSet::ConversationEmails::get(
    const std::shared_ptr<Conversation>& conversation) const {
  auto it = index_.find(conversation.get());
  return it == index_.end() ? nullptr : &entries_[it->second].second;
}

ConversationSet::ConversationList ConversationSet::ConversationEmails::keys() const {
  ConversationList list;
  for (const auto& entry : entries_) list.push_back(entry.first);
  return list;
}

ConversationSet::IdList ConversationSet::get_email_identifiers() const {
  IdList ids;
  ids.reserve(email_id_map_.size());
  for (const auto& [id, conversation] : email_id_map_) ids.push_back(id);
  return ids;
}

bool ConversationSet::contains(const std::shared_ptr<Conversation>& conversation) const {
  return has_value(conversations_, conversation);
}

bool ConversationSet::has_email_identifier(const std::shared_ptr<EmailIdentifier>& id) const {
  return email_id_map_.count(id) != 0;
}

bool ConversationSet::has_message_id(const std::shared_ptr<RFC822::MessageID>& message_id) const {
  return message_id_map_.count(message_id) != 0;
}

std::shared_ptr<Conversation> ConversationSet::get_by_email_identifier(
    const std::shared_ptr<EmailIdentifier>& id) const {
  auto it = email_id_map_.find(id);
  return it == email_id_map_.end() ? nullptr : it->second;
}

void ConversationSet::clear_owners() {
  for (const auto& conversation : conversations_) conversation->clear_owner();
}

// Maps the email's identifier and each of its ancestor message IDs to the conversation; this is
// what later emails are matched against. An email with ancestors a and b maps both, so one that
// arrives with b and c finds the conversation through b and then maps c as well. An existing
// mapping is overwritten, so the latest conversation wins.
void ConversationSet::add_email_to_conversation(const std::shared_ptr<Conversation>& conversation,
                                                const std::shared_ptr<Email>& email,
                                                Conversation::PathList known_paths) {
  if (!conversation->add(email, std::move(known_paths)))
    Logging::error(LoggingFlag::NONE, "Couldn't add duplicate email %s to conversation %s",
                   email->get_id()->to_string().c_str(), conversation->to_string().c_str());
  email_id_map_.insert_or_assign(email->get_id(), conversation);
  if (const auto& ancestors = email->get_ancestors())
    for (const auto& message_id : *ancestors) message_id_map_.insert_or_assign(message_id, conversation);
}

// Expects at most one associated conversation, so the caller merges first. The returned flag is
// true when a new conversation was created for the email.
std::pair<std::shared_ptr<Conversation>, bool> ConversationSet::add_email(
    const std::shared_ptr<Email>& email, ConversationMonitor& monitor, Conversation::PathList known_paths,
    const ConversationList& associated) {
  if (associated.size() > 1)
    Logging::error(LoggingFlag::NONE, "Email %s associated with %d conversations before a merge",
                   email->get_id()->to_string().c_str(), int(associated.size()));
  if (associated.size() == 1) {
    add_email_to_conversation(associated.front(), email, std::move(known_paths));
    return {associated.front(), false};
  }
  auto conversation = Conversation::create(&monitor);
  conversations_.push_back(conversation);
  add_email_to_conversation(conversation, email, std::move(known_paths));
  return {conversation, true};
}

// One identifier can have several entries, one per folder. Without a lookup result, or without an
// entry for the email, the list is empty.
Conversation::PathList ConversationSet::paths_of(const std::optional<PathsById>& folders,
                                                 const std::shared_ptr<EmailIdentifier>& id) {
  Conversation::PathList paths;
  if (!folders) return paths;
  auto [begin, end] = folders->equal_range(id);
  for (auto it = begin; it != end; ++it) paths.push_back(it->second);
  return paths;
}

// Replaces each path equal to the given one by that very object, so the entries share it. If 1000
// emails carry one path object, the paths are compared by value once and the other 999 entries use
// the remembered answer.
void ConversationSet::share_folder_path(std::optional<PathsById>& folders,
                                        const std::shared_ptr<FolderPath>& path) {
  if (!folders || !path) return;
  // The store answers each folder with one path object or a few: each is compared once.
  std::unordered_map<const FolderPath*, bool> same;
  for (auto& [id, folder_path] : *folders) {
    if (!folder_path || folder_path == path) continue;
    auto [it, fresh] = same.try_emplace(folder_path.get(), false);
    if (fresh) it->second = *folder_path == *path;
    if (it->second) folder_path = path;
  }
}

// Lists each conversation once, in the order of the ancestors: if m1 and m3 map to A and m2 to B,
// the result is A, B. The order matters to a merge, where the first of equally large conversations
// survives.
void ConversationSet::get_associated_conversations(const Email& email, ConversationList& associated) const {
  associated.clear();
  const auto& ancestors = email.get_ancestors();
  if (!ancestors) return;
  for (const auto& message_id : *ancestors) {
    auto it = message_id_map_.find(message_id);
    if (it != message_id_map_.end() && !has_value(associated, it->second)) associated.push_back(it->second);
  }
}

Halcyra::Task<ConversationSet::AddResult> ConversationSet::add_all_emails_async(
    EmailList emails, ConversationMonitor& monitor, Glib::RefPtr<Gio::Cancellable> cancellable) {
  // Only the emails the set does not hold yet are added (a reload brings many it holds), so only
  // their folders are asked for.
  std::optional<PathsById> folders;
  IdList ids;
  for (const auto& email : emails)
    if (!email_id_map_.count(email->get_id())) ids.push_back(email->get_id());
  // Nothing new means no account lookup and an empty result.
  if (ids.empty()) co_return AddResult{};
  // The count is taken here because ids is moved into the lookup below.
  const size_t fresh = ids.size();
  // This lookup comes before the set is touched, so if it fails the set is as it was. Without an
  // account, folders stays empty and the emails are added with no known paths.
  if (auto account = monitor.get_folder()->get_account())
    folders = co_await account->get_containing_folders_async(std::move(ids), cancellable);
  share_folder_path(folders, monitor.get_folder()->get_path());

  AddResult result;
  // Membership of result.added, which a large batch asks once per email.
  std::unordered_set<const Conversation*> added;
  added.reserve(fresh);
  email_id_map_.reserve(email_id_map_.size() + fresh);
  ConversationList associated;
  for (const auto& email : emails) {
    // An email listed twice, or one the set took in meanwhile, is added once.
    if (email_id_map_.count(email->get_id())) continue;
    get_associated_conversations(*email, associated);
    if (associated.size() > 1) {
      MIREL_LOG_DEBUG(LoggingFlag::NONE, "Merging %d conversations due new email associating with all...",
                      int(associated.size()));
      EmailList moved;
      auto survivor = co_await merge_conversations_async(monitor, associated, moved, cancellable);
      // The merge has taken the survivor out of associated, so what remains are the losers. Each
      // leaves added and appended, because its emails now belong to the survivor, and is listed
      // once in removed.
      for (const auto& loser : associated) {
        if (added.erase(loser.get())) erase_value(result.added, loser);
        result.appended.remove_key(loser);
        if (!has_value(result.removed, loser)) result.removed.push_back(loser);
      }
      // A survivor created in this batch is already reported whole through added, so the moved
      // emails are listed as appended only for one that was there before.
      if (!added.count(survivor.get()))
        for (const auto& moved_email : moved) result.appended.add(survivor, moved_email);
      if (email_id_map_.count(email->get_id())) continue;
      // associated still holds the losers here, and using it would attach the email to a
      // conversation that has left the set. The message IDs now lead to the survivor.
      get_associated_conversations(*email, associated);
    }

    auto [conversation, created] = add_email(email, monitor, paths_of(folders, email->get_id()), associated);
    if (created) {
      result.added.push_back(conversation);
      added.insert(conversation.get());
    } else if (!added.count(conversation.get())) {
      result.appended.add(conversation, email);
    }
  }
  co_return result;
}

// Moves all emails into the largest conversation and returns it. On return, conversations holds
// only the losers and moved the emails taken from them.
Halcyra::Task<std::shared_ptr<Conversation>> ConversationSet::merge_conversations_async(
    ConversationMonitor& monitor, ConversationList& conversations, EmailList& moved,
    Glib::RefPtr<Gio::Cancellable> cancellable) {
  // A later conversation must be strictly larger to take the first one's place.
  auto survivor = conversations.front();
  // With 3, 5 and 5 emails, the second conversation survives.
  for (const auto& conversation : conversations)
    if (conversation->get_count() > survivor->get_count()) survivor = conversation;
  erase_value(conversations, survivor);

  // The emails are collected before the removal, which empties the losers.
  IdList moved_ids;
  for (const auto& loser : conversations)
    for (auto& email : loser->get_emails(ConversationOrdering::NONE, ConversationLocation::ANYWHERE)) {
      moved_ids.push_back(email->get_id());
      moved.push_back(std::move(email));
    }

  // The folders are asked before anything moves, so a failed lookup leaves every email where it was.
  std::optional<PathsById> folders;
  if (auto account = monitor.get_folder()->get_account())
    folders = co_await account->get_containing_folders_async(moved_ids, std::move(cancellable));

  // Removing every email of a loser should evaporate it, so trimmed is expected to be empty and
  // removed to hold each loser.
  auto removal = remove_all_emails_by_identifier(moved_ids);
  if (!removal.trimmed.empty() || removal.removed.size() != conversations.size())
    Logging::error(LoggingFlag::NONE, "Merging %d conversations left %d trimmed and %d removed",
                   int(conversations.size()), int(removal.trimmed.size()), int(removal.removed.size()));
  for (const auto& loser : conversations)
    if (!has_value(removal.removed, loser))
      Logging::error(LoggingFlag::NONE, "Conversation %s not removed by its merge",
                     loser->to_string().c_str());

  // Adding must follow the removal: the removal erases map entries by identifier and message ID,
  // and would otherwise erase those just pointed at the survivor.
  for (const auto& email : moved)
    add_email_to_conversation(survivor, email, paths_of(folders, email->get_id()));
  co_return survivor;
}

void ConversationSet::remove_email_from_conversation(const std::shared_ptr<Conversation>& conversation,
                                                     const std::shared_ptr<Email>& email) {
  if (!email_id_map_.erase(email->get_id()))
    Logging::error(LoggingFlag::NONE, "Email %s already removed from conversation set",
                   email->get_id()->to_string().c_str());
  // The conversation answers with the message IDs to forget. IDs it does not name stay mapped, so
  // later emails can still find the conversation through them.
  auto gone = conversation->remove(email);
  if (!gone) return;
  for (const auto& message_id : *gone)
    if (!message_id_map_.erase(message_id))
      Logging::error(LoggingFlag::NONE, "Message ID %s already removed from conversation set logical map",
                     message_id->to_string().c_str());
}

// Also serves conversations that still hold emails, as when none of them is in the folder; their
// map entries go first. After the last email was removed by identifier, the loop finds nothing to
// do.
void ConversationSet::remove_conversation(const std::shared_ptr<Conversation>& conversation) {
  for (const auto& email :
       conversation->get_emails(ConversationOrdering::NONE, ConversationLocation::ANYWHERE))
    remove_email_from_conversation(conversation, email);
  if (!erase_value(conversations_, conversation))
    Logging::error(LoggingFlag::NONE, "Conversation %s already removed from set",
                   conversation->to_string().c_str());
  conversation->clear_owner();
}

// An unknown identifier is ignored, so one listed twice does nothing the second time.
void ConversationSet::remove_email_by_identifier(const std::shared_ptr<EmailIdentifier>& id,
                                                 RemoveResult& result) {
  auto it = email_id_map_.find(id);
  if (it == email_id_map_.end()) return;
  // A copy is needed, since removing the email erases the map entry that it refers to.
  auto conversation = it->second;
  auto email = conversation->get_email_by_id(id);
  if (!email)
    Logging::error(LoggingFlag::NONE, "Unable to locate email %s in conversation %s", id->to_string().c_str(),
                   conversation->to_string().c_str());
  remove_email_from_conversation(conversation, email);
  if (conversation->get_count() > 0) {
    result.trimmed.add(conversation, email);
    return;
  }
  MIREL_LOG_DEBUG(LoggingFlag::NONE, "Removing email %s evaporates conversation %s", id->to_string().c_str(),
                  conversation->to_string().c_str());
  remove_conversation(conversation);
  // Earlier removals in the same call may have listed the conversation as trimmed. With two
  // emails, the first removal adds it there and the second moves it to removed, so it ends up in
  // one list only.
  result.trimmed.remove_key(conversation);
  result.removed.push_back(conversation);
}

ConversationSet::RemoveResult ConversationSet::remove_all_emails_by_identifier(const IdList& ids) {
  RemoveResult result;
  for (const auto& id : ids) remove_email_by_identifier(id, result);
  return result;
}

Halcyra::Task<bool> ConversationSet::check_conversation_in_folder_async(
    std::shared_ptr<Conversation> conversation, std::shared_ptr<Account> account,
    std::shared_ptr<FolderPath> path, Glib::RefPtr<Gio::Cancellable> cancellable) {
  // The count is awaited while the conversation is still in the set; zero makes it leave, even
  // though it may hold emails from other folders.
  int count = co_await conversation->get_count_in_folder_async(account, path, std::move(cancellable));
  if (count > 0) co_return true;
  MIREL_LOG_DEBUG(LoggingFlag::NONE, "Evaporating conversation %s because it has no emails in %s",
                  conversation->to_string().c_str(), path->to_string().c_str());
  // A conversation that changed meanwhile may have left the set already.
  if (contains(conversation)) remove_conversation(conversation);
  co_return false;
}

Halcyra::Task<ConversationSet::ConversationList> ConversationSet::check_conversations_in_folder_async(
    ConversationList conversations, std::shared_ptr<Account> account, std::shared_ptr<FolderPath> path,
    Glib::RefPtr<Gio::Cancellable> cancellable) {
  ConversationList evaporated;
  // The checks run one after another. One that fails is logged and its conversation is not counted
  // as evaporated, while the others are still checked.
  for (const auto& conversation : conversations) {
    try {
      if (!co_await check_conversation_in_folder_async(conversation, account, path, cancellable))
        evaporated.push_back(conversation);
    } catch (const Glib::Error& error) {
      MIREL_LOG_DEBUG(LoggingFlag::NONE, "Unable to check conversation %s for messages in %s: %s",
                      conversation->to_string().c_str(), path->to_string().c_str(), error.what().c_str());
    }
  }
  co_return evaporated;
}

// Removes the emails, then drops the trimmed conversations that have none left in the folder. Say
// X loses its only email, Y keeps two outside the folder and Z keeps one inside: removed is X, Y
// and trimmed holds Z. Without an account the check is skipped, and Y stays trimmed too.
Halcyra::Task<ConversationSet::RemoveResult> ConversationSet::remove_emails_and_check_in_folder_async(
    IdList ids, std::shared_ptr<Account> account, std::shared_ptr<FolderPath> path,
    Glib::RefPtr<Gio::Cancellable> cancellable) {
  auto first = remove_all_emails_by_identifier(ids);
  RemoveResult result;
  result.removed = first.removed;
  if (account) {
    auto trimmed = first.trimmed.keys();
    auto evaporated = co_await check_conversations_in_folder_async(std::move(trimmed), account, path,
                                                                   std::move(cancellable));
    result.removed.insert(result.removed.end(), evaporated.begin(), evaporated.end());
  }
  // Built after the check, so an evaporated conversation is reported as removed and not also as
  // trimmed.
  for (const auto& [conversation, emails] : first.trimmed)
    if (!has_value(result.removed, conversation))
      for (const auto& email : emails) result.trimmed.add(conversation, email);
  co_return result;
}

}  // namespace Mirel::App
