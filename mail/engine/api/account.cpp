/*
 * Holds the parts of an account that need no store or server of their own: problem names, property
 * setters, and searches built on the virtual operations that a derived account supplies. The
 * constructor and the setters pass their values through one helper, detail::set_and_notify. The
 * folder lookup scans list_folders(), and the batch search awaits local_search_message_id_async
 * once per Message-ID, so their results and errors come from the derived class.
 */
#include "mail/engine/api/account.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_set>

#include "mail/engine/api/detail/notify-property.h"
#include "mail/engine/api/email.h"

namespace Mirel {

// The switch has no default, so a number outside the enum, such as 7, leaves it and gets the same
// name as value 0.
std::string to_string(AccountProblem problem) {
  switch (problem) {
    case AccountProblem::RECV_EMAIL_LOGIN_FAILED:
      return "recv-email-login-failed";
    case AccountProblem::SEND_EMAIL_LOGIN_FAILED:
      return "send-email-login-failed";
    case AccountProblem::HOST_UNREACHABLE:
      return "host-unreachable";
    case AccountProblem::NETWORK_UNAVAILABLE:
      return "network-unavailable";
    case AccountProblem::DATABASE_FAILURE:
      return "database-failure";
    case AccountProblem::EMAIL_DELIVERY_FAILURE:
      return "email-delivery-failure";
    case AccountProblem::SAVE_SENT_MAIL_FAILED:
      return "save-sent-mail-failed";
  }
  return "recv-email-login-failed";
}

Account::Account(std::string name, std::shared_ptr<AccountInformation> information, bool can_support_archive)
    : name_(std::move(name)) {
  // Checked before the setter runs, so an account never starts out with null information.
  if (!information) throw std::invalid_argument("an account needs its information");
  set_information(std::move(information));
  set_can_support_archive(can_support_archive);
}

void Account::set_information(std::shared_ptr<AccountInformation> information) {
  detail::set_and_notify(information_, std::move(information));
}
void Account::set_search_upgrade_monitor(std::shared_ptr<ProgressMonitor> m) {
  detail::set_and_notify(search_upgrade_monitor_, std::move(m));
}
void Account::set_db_upgrade_monitor(std::shared_ptr<ProgressMonitor> m) {
  detail::set_and_notify(db_upgrade_monitor_, std::move(m));
}
void Account::set_db_vacuum_monitor(std::shared_ptr<ProgressMonitor> m) {
  detail::set_and_notify(db_vacuum_monitor_, std::move(m));
}
void Account::set_opening_monitor(std::shared_ptr<ProgressMonitor> m) {
  detail::set_and_notify(opening_monitor_, std::move(m));
}
void Account::set_sending_monitor(std::shared_ptr<ProgressMonitor> m) {
  detail::set_and_notify(sending_monitor_, std::move(m));
}
void Account::set_can_support_archive(bool value) { detail::set_and_notify(can_support_archive_, value); }

// The account must already be owned by a shared_ptr, since shared_from_this() throws otherwise.
std::shared_ptr<Folder> Account::get_special_folder(SpecialFolderType type) const {
  auto hold = shared_from_this();
  for (const auto& folder : list_folders())
    if (folder && folder->get_special_folder_type() == type) return folder;
  return nullptr;
}

Halcyra::Task<Account::MessageIDEmailPaths> Account::local_search_message_ids_async(
    std::vector<std::shared_ptr<RFC822::MessageID>> message_ids, EmailField requested_fields, bool partial_ok,
    std::optional<PathList> folder_blacklist, std::shared_ptr<EmailFlags> flag_blacklist,
    Glib::RefPtr<Gio::Cancellable> cancellable, IdList leave_out) {
  // Keeps the account alive while the coroutine is suspended in a search.
  auto hold = shared_from_this();
  // Matches by identifier equality, not by pointer, so another object for the same email is left
  // out too.
  const std::unordered_set<std::shared_ptr<EmailIdentifier>, EmailIdentifier::Hash, EmailIdentifier::Equal> known(
      leave_out.begin(), leave_out.end());
  MessageIDEmailPaths found;
  for (const auto& message_id : message_ids) {
    // Skips a repeated Message-ID that already has results; one that found nothing is searched
    // again.
    if (found.count(message_id)) continue;
    auto emails = co_await local_search_message_id_async(message_id, requested_fields, partial_ok,
                                                         folder_blacklist, flag_blacklist, cancellable);
    if (!emails) continue;
    // The multimap has one entry per folder, so a known email in three folders is erased three
    // times. erase() returns the next valid iterator.
    for (auto it = emails->begin(); it != emails->end();)
      it = known.count(it->first->get_id()) ? emails->erase(it) : std::next(it);
    if (!emails->empty()) found.emplace(message_id, std::move(*emails));
  }
  co_return found;
}

Account::FolderList Account::sort_by_path(const FolderList& folders) {
  // Null entries are dropped here because the comparator dereferences both sides.
  FolderList sorted;
  for (const auto& f : folders)
    if (f) sorted.push_back(f);
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
    // Two folders without paths give false in both directions, so they tie and the stable sort
    // keeps their order.
    auto pa = a->get_path(), pb = b->get_path();
    // A folder without a path (a broken implementation) goes last rather than away.
    if (!pa || !pb) return pa && !pb;
    int cmp = pa->compare_to(*pb);
    if (cmp != 0) return cmp < 0;
    return pa->as_list() < pb->as_list();
  });
  return sorted;
}

}  // namespace Mirel
