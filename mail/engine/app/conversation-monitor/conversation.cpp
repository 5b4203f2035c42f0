/*
 * Holds the emails of one thread and answers questions about them by date order, folder and flags.
 * Emails enter through add() and leave through remove(), which keep five containers in step: the
 * map by identifier, two date-sorted sets, the counts of Message-IDs and the known folder paths.
 * Location arguments are judged against the folder of the owning monitor, held as a plain pointer,
 * so nothing counts as in the folder once clear_owner() has run. While there is an owner, the
 * account's removal signal prunes the paths but leaves the emails in place.
 */
#include "mail/engine/app/conversation-monitor/conversation.h"

#include <atomic>
#include <ranges>
#include <unordered_set>

#include "common/printf.h"
#include "mail/engine/app/conversation-monitor/conversation-monitor.h"

namespace Mirel::App {

namespace {
// Shared by all conversations of the process and atomic, so two constructed at once still get
// different numbers; the first is #0.
std::atomic<int> next_serial_number{0};
}

std::string to_string(ConversationOrdering ordering) {
  switch (ordering) {
    case ConversationOrdering::NONE:
      return "none";
    case ConversationOrdering::SENT_DATE_ASCENDING:
      return "sent-date-ascending";
    case ConversationOrdering::SENT_DATE_DESCENDING:
      return "sent-date-descending";
    case ConversationOrdering::RECV_DATE_ASCENDING:
      return "recv-date-ascending";
    case ConversationOrdering::RECV_DATE_DESCENDING:
      return "recv-date-descending";
  }
  // Reached only by a value outside the enumerators handled above.
  return "";
}

std::string to_string(ConversationLocation location) {
  switch (location) {
    case ConversationLocation::IN_FOLDER:
      return "in-folder";
    case ConversationLocation::OUT_OF_FOLDER:
      return "out-of-folder";
    case ConversationLocation::IN_FOLDER_OUT_OF_FOLDER:
      return "in-folder-out-of-folder";
    case ConversationLocation::OUT_OF_FOLDER_IN_FOLDER:
      return "out-of-folder-in-folder";
    case ConversationLocation::ANYWHERE:
      return "anywhere";
  }
  return "";
}

// Without an owner the conversation still takes a serial number but listens to no account, so its
// folder paths are not pruned by removals.
Conversation::Conversation(ConversationMonitor* owner)
    : serial_number_(next_serial_number.fetch_add(1)), owner_(owner) {
  if (!owner_) return;
  // A plain slot: the scoped connection ends it, so the conversation need not be tracked besides, and
  // a large window's conversations cost one connection each, nothing more.
  if (auto account = owner_->get_folder()->get_account())
    owner_connection_ = account->signal_email_removed().connect(
        [this](const std::shared_ptr<Folder>& folder, const IdList& ids) { on_email_removed(folder, ids); });
}

// The slot captures a bare `this`, so the connection must end before the members it touches are
// destroyed.
Conversation::~Conversation() { clear_owner(); }

// Copies the chosen view first and filters it afterwards, so the kept emails stay in the requested
// order. NONE gives whatever order the identifier map iterates in.
Conversation::EmailList Conversation::get_emails(ConversationOrdering ordering,
                                                 ConversationLocation location) const {
  EmailList source;
  auto copy = [&](const auto& set) { source.assign(set.begin(), set.end()); };
  switch (ordering) {
    case ConversationOrdering::NONE:
      for (const auto& [id, email] : emails_) source.push_back(email);
      break;
    case ConversationOrdering::SENT_DATE_ASCENDING:
      copy(sent_date_ascending_);
      break;
    case ConversationOrdering::SENT_DATE_DESCENDING:
      copy(std::views::reverse(sent_date_ascending_));
      break;
    case ConversationOrdering::RECV_DATE_ASCENDING:
      copy(recv_date_ascending_);
      break;
    case ConversationOrdering::RECV_DATE_DESCENDING:
      copy(std::views::reverse(recv_date_ascending_));
      break;
  }
  // Only the two strict locations filter; the other three answer every email, in the requested
  // order.
  if (location != ConversationLocation::IN_FOLDER && location != ConversationLocation::OUT_OF_FOLDER)
    return source;
  // With no owner, no email is in the folder: IN_FOLDER then gives an empty list and OUT_OF_FOLDER
  // gives them all.
  bool want_in = location == ConversationLocation::IN_FOLDER;
  EmailList kept;
  for (auto& email : source)
    if (is_in_current_folder(email->get_id()) == want_in) kept.push_back(std::move(email));
  return kept;
}

Conversation::IdList Conversation::get_email_ids() const {
  IdList ids;
  ids.reserve(emails_.size());
  for (const auto& [id, email] : emails_) ids.push_back(id);
  return ids;
}

std::shared_ptr<Email> Conversation::get_email_by_id(const std::shared_ptr<EmailIdentifier>& id) const {
  auto it = emails_.find(id);
  return it == emails_.end() ? nullptr : it->second;
}

// The counts stay behind: an identifier named by three emails appears once here.
Conversation::MessageIDSet Conversation::get_message_ids() const {
  MessageIDSet ids;
  for (const auto& [id, count] : message_ids_) ids.insert(id);
  return ids;
}

// Also false when there is no owner or no paths were recorded for the email, so false can mean
// "not known to be there".
bool Conversation::is_in_current_folder(const std::shared_ptr<EmailIdentifier>& id) const {
  if (!owner_) return false;
  auto it = path_map_.find(id);
  if (it == path_map_.end()) return false;
  // Two passes: add_email() stores the owner's own path object where it can, so the pointer test
  // usually settles it and the costlier comparison by value runs only when that finds nothing.
  const auto& current = owner_->get_folder()->get_path();
  for (const auto& path : it->second)
    if (path == current) return true;
  for (const auto& path : it->second)
    if (*path == *current) return true;
  return false;
}

// True as soon as one email's flag state equals `expected`. An email whose flags are not loaded
// matches neither way.
bool Conversation::check_flag(const NamedFlag& flag, bool expected) const {
  for (const auto& [id, email] : emails_) {
    const auto& flags = email->get_email_flags();
    if (flags && flags->contains(flag) == expected) return true;
  }
  return false;
}

// These are not opposites: a thread with one unread and one read email answers true to both
// is_unread() and has_any_read_message().
bool Conversation::is_unread() const { return check_flag(EmailFlags::get_UNREAD(), true); }
bool Conversation::is_flagged() const { return check_flag(EmailFlags::get_FLAGGED(), true); }
bool Conversation::has_any_read_message() const { return check_flag(EmailFlags::get_UNREAD(), false); }

// Walks the ordered set in place: the list sorts its rows by these answers, so copying a long
// thread's emails for each comparison would cost the list its whole height in copies.
template <typename Emails>
std::shared_ptr<Email> Conversation::first_in(const Emails& emails, ConversationLocation location) const {
  if (emails.empty()) return nullptr;
  if (location == ConversationLocation::ANYWHERE) return *emails.begin();
  const bool want_in = location == ConversationLocation::IN_FOLDER ||
                       location == ConversationLocation::IN_FOLDER_OUT_OF_FOLDER;
  // With A outside the folder and B inside, in that order, IN_FOLDER and IN_FOLDER_OUT_OF_FOLDER
  // both give B. Were B outside too, the first would give null and the second A.
  for (const auto& email : emails)
    if (is_in_current_folder(email->get_id()) == want_in) return email;
  // The two-place locations fall back on the first email anywhere.
  const bool strict = location == ConversationLocation::IN_FOLDER || location == ConversationLocation::OUT_OF_FOLDER;
  return strict ? nullptr : *emails.begin();
}

// A descending ordering reads the ascending set backwards, so the latest email is simply the first
// one met.
std::shared_ptr<Email> Conversation::get_single_email(ConversationOrdering ordering,
                                                      ConversationLocation location) const {
  switch (ordering) {
    case ConversationOrdering::SENT_DATE_ASCENDING:
      return first_in(sent_date_ascending_, location);
    case ConversationOrdering::SENT_DATE_DESCENDING:
      return first_in(std::views::reverse(sent_date_ascending_), location);
    case ConversationOrdering::RECV_DATE_ASCENDING:
      return first_in(recv_date_ascending_, location);
    case ConversationOrdering::RECV_DATE_DESCENDING:
      return first_in(std::views::reverse(recv_date_ascending_), location);
    case ConversationOrdering::NONE:
      break;
  }
  // Asks for ANYWHERE so that the location is applied once, by first_in(), which needs the
  // unfiltered list for its fallback.
  return first_in(get_emails(ConversationOrdering::NONE, ConversationLocation::ANYWHERE), location);
}

std::shared_ptr<Email> Conversation::get_earliest_sent_email(ConversationLocation location) const {
  return get_single_email(ConversationOrdering::SENT_DATE_ASCENDING, location);
}
std::shared_ptr<Email> Conversation::get_latest_sent_email(ConversationLocation location) const {
  return get_single_email(ConversationOrdering::SENT_DATE_DESCENDING, location);
}
std::shared_ptr<Email> Conversation::get_earliest_recv_email(ConversationLocation location) const {
  return get_single_email(ConversationOrdering::RECV_DATE_ASCENDING, location);
}
std::shared_ptr<Email> Conversation::get_latest_recv_email(ConversationLocation location) const {
  return get_single_email(ConversationOrdering::RECV_DATE_DESCENDING, location);
}

Halcyra::Task<int> Conversation::get_count_in_folder_async(std::shared_ptr<Account> account,
                                                           std::shared_ptr<FolderPath> path,
                                                           Glib::RefPtr<Gio::Cancellable> cancellable) {
  // The identifiers are taken now: the conversation may change while the account answers.
  auto ids = get_email_ids();
  auto folders = co_await account->get_containing_folders_async(std::move(ids), std::move(cancellable));
  if (!folders) co_return 0;
  // The answer pairs identifiers with folders, so the set counts each email once however many
  // pairs name it.
  std::unordered_set<std::shared_ptr<EmailIdentifier>, EmailIdentifier::Hash, EmailIdentifier::Equal> counted;
  for (const auto& [id, folder_path] : *folders)
    if (folder_path && *folder_path == *path) counted.insert(id);
  co_return int(counted.size());
}

std::string Conversation::to_string() const {
  return Halcyra::format("[#%d] (%d emails)", serial_number_, get_count());
}

bool Conversation::add(const std::shared_ptr<Email>& email, const PathList* known_paths) {
  if (!known_paths) return add_email(email, nullptr);
  // add_email() rewrites and moves from the list it is given, so a caller's const list has to be
  // copied.
  PathList paths = *known_paths;
  return add_email(email, &paths);
}

bool Conversation::add(const std::shared_ptr<Email>& email, PathList&& known_paths) {
  return add_email(email, &known_paths);
}

// The identifier map is the gate: an email already held returns false before anything else
// changes, so its Message-IDs are not counted twice and `known_paths` is left untouched. Null
// `known_paths` records no folder at all.
bool Conversation::add_email(const std::shared_ptr<Email>& email, PathList* known_paths) {
  const auto& id = email->get_id();
  if (!emails_.try_emplace(id, email).second) return false;
  sent_date_ascending_.insert(email);
  recv_date_ascending_.insert(email);
  if (const auto& ancestors = email->get_ancestors())
    for (const auto& message_id : *ancestors) ++message_ids_[message_id];
  if (known_paths) {
    // The owner's folder is kept as the owner's own path object, which is_in_current_folder() then
    // recognises without comparing names (case-insensitive ones are lower-cased at every comparison).
    std::shared_ptr<FolderPath> current = owner_ ? owner_->get_folder()->get_path() : nullptr;
    if (current)
      for (auto& path : *known_paths)
        if (path && path != current && *path == *current) path = current;
    path_map_.insert_or_assign(id, std::move(*known_paths));
  }
  // Emitted last, so a handler that looks at the conversation finds the email in every view.
  appended_.emit(email);
  return true;
}

// Answers the Message-IDs that no remaining email names. Nullopt covers two cases, an email that
// was not held and one whose removal freed no Message-ID, so it does not tell whether anything was
// removed.
std::optional<Conversation::MessageIDSet> Conversation::remove(const std::shared_ptr<Email>& email) {
  const auto& id = email->get_id();
  auto it = emails_.find(id);
  if (it == emails_.end()) return std::nullopt;
  // The held object, not the argument, is what the sorted views can find.
  auto held = it->second;
  emails_.erase(it);
  sent_date_ascending_.erase(held);
  recv_date_ascending_.erase(held);
  path_map_.erase(id);

  MessageIDSet gone;
  if (const auto& ancestors = held->get_ancestors()) {
    for (const auto& message_id : *ancestors) {
      auto found = message_ids_.find(message_id);
      if (found == message_ids_.end()) continue;
      // If two emails name X its count is 2: removing one leaves 1 and X stays, removing the other
      // reaches 0 and X is reported.
      if (--found->second == 0) {
        // The key is copied out before the erase, which destroys the entry holding it.
        gone.insert(found->first);
        message_ids_.erase(found);
      }
    }
  }
  trimmed_.emit(held);
  if (gone.empty()) return std::nullopt;
  return gone;
}

// Safe to repeat, as the destructor does after an earlier call. The owner is not kept alive from
// here, so this has to run before the monitor goes away.
void Conversation::clear_owner() {
  owner_connection_.disconnect();
  owner_ = nullptr;
}

void Conversation::notify_email_flags_changed(const std::shared_ptr<Email>& email) {
  if (owner_) email_flags_changed_.emit(email);
}

// The signal covers the whole account, so identifiers unknown to this conversation are skipped.
// Only the path is dropped: the email stays, and if the path was the owner's folder it now counts
// as out of folder.
void Conversation::on_email_removed(const std::shared_ptr<Folder>& folder, const IdList& ids) {
  auto path = folder->get_path();
  for (const auto& id : ids) {
    auto it = path_map_.find(id);
    if (it == path_map_.end()) continue;
    std::erase_if(it->second, [&](const std::shared_ptr<FolderPath>& p) { return *p == *path; });
  }
}

}  // namespace Mirel::App
