#include "mail/client/folder-list/folder-list-inboxes-branch.h"

#include "common/log.h"
#include "mail/client/sidebar/sidebar-grouping.h"
#include "mail/client/util/util-international.h"
#include "mail/engine/api/account.h"
#include "mail/engine/api/folder.h"

namespace FolderList {

InboxesBranch::InboxesBranch()
    : Branch(std::make_shared<Sidebar::Header>(g_dgettext(International::TEXT_DOMAIN, "Inboxes"), true),
             Options::NONE, &InboxesBranch::inbox_comparator) {}

InboxesBranch::~InboxesBranch() { ordinal_watches_.clear(); }

int InboxesBranch::inbox_comparator(const Sidebar::Entry& a, const Sidebar::Entry& b) {
  auto* ia = dynamic_cast<const InboxFolderEntry*>(&a);
  auto* ib = dynamic_cast<const InboxFolderEntry*>(&b);
  if (!ia) HLOG_FATAL("a is InboxFolderEntry");
  if (!ib) HLOG_FATAL("b is InboxFolderEntry");
  auto info_a = ia->get_account_information(), info_b = ib->get_account_information();
  if (!info_a || !info_b) return 0;
  const int by_order = Mirel::AccountInformation::compare_ascending(*info_a, *info_b);
  if (by_order != 0) return by_order;
  return info_a->get_email().value_or("").compare(info_b->get_email().value_or(""));
}

std::shared_ptr<InboxFolderEntry> InboxesBranch::get_entry_for_account(
    const std::shared_ptr<Mirel::Account>& account) const {
  auto found = entries_.find(account);
  return found == entries_.end() ? nullptr : found->second;
}

void InboxesBranch::add_inbox(const std::shared_ptr<Mirel::Folder>& inbox) {
  if (inbox->get_special_folder_type() != Mirel::SpecialFolderType::INBOX)
    HLOG_FATAL("inbox.special_folder_type == Mirel.SpecialFolderType.INBOX");
  auto account = inbox->get_account();
  if (!account || entries_.count(account)) return;
  auto entry = std::make_shared<InboxFolderEntry>(inbox);
  graft(get_root(), entry);
  entries_[account] = entry;
  ordinal_watches_[account] = account->get_information()->signal_notify().connect([this](const std::string& name) {
    if (name == "ordinal") reorder_all();
  });
}

void InboxesBranch::remove_inbox(const std::shared_ptr<Mirel::Account>& account) {
  auto found = entries_.find(account);
  if (found == entries_.end()) {
    HLOG_DEBUG("Could not remove inbox for %s", account->to_string().c_str());
    return;
  }
  ordinal_watches_.erase(account);
  auto entry = found->second;
  entries_.erase(found);
  prune(entry);
}

}  // namespace FolderList
