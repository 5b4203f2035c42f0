#pragma once
// The inboxes section: the inbox of every account under the header "Inboxes", in the accounts' order.
#include <map>
#include <memory>

#include "common/connections.h"
#include "mail/client/folder-list/folder-list-folder-entry.h"
#include "mail/client/sidebar/sidebar-branch.h"

namespace Mirel {
class Account;
}

namespace FolderList {

class InboxesBranch : public Sidebar::Branch {
 public:
  using EntryMap = std::map<std::shared_ptr<Mirel::Account>, std::shared_ptr<InboxFolderEntry>>;

  InboxesBranch();
  ~InboxesBranch() override;

  std::shared_ptr<InboxFolderEntry> get_entry_for_account(const std::shared_ptr<Mirel::Account>& account) const;
  // `inbox` must be an inbox.
  void add_inbox(const std::shared_ptr<Mirel::Folder>& inbox);
  void remove_inbox(const std::shared_ptr<Mirel::Account>& account);
  const EntryMap& get_folder_entries() const { return entries_; }

  // By the accounts' order; accounts alike in ordinal and name by their addresses.
  static int inbox_comparator(const Sidebar::Entry& a, const Sidebar::Entry& b);

 private:
  EntryMap entries_;
  std::map<std::shared_ptr<Mirel::Account>, Halcyra::ScopedConnection> ordinal_watches_;
};

}  // namespace FolderList
