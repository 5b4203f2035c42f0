#pragma once
// One account's section of the folder list: the account's name as an emphasized header, its special
// folders under it in the order of their roles, then the group of its other folders nested by path.
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "common/connections.h"
#include "common/shared-hash.h"
#include "mail/client/folder-list/folder-list-folder-entry.h"
#include "mail/client/sidebar/sidebar-branch.h"
#include "mail/client/sidebar/sidebar-grouping.h"

namespace Mirel {
class Account;
class FolderPath;
}  // namespace Mirel

namespace FolderList {

// A grouping with a place among the special folders (they count 0).
class SpecialGrouping : public Sidebar::Grouping {
 public:
  SpecialGrouping(int position, std::string name, std::optional<std::string> icon = std::nullopt,
                  std::optional<std::string> tooltip = std::nullopt)
      : Grouping(std::move(name), std::move(icon), std::move(tooltip)), position_(position) {}
  int get_position() const { return position_; }

 private:
  int position_;
};

class AccountBranch : public Sidebar::Branch {
 public:
  using PathMap = std::unordered_map<std::shared_ptr<Mirel::FolderPath>, std::shared_ptr<FolderEntry>,
                                     Halcyra::ValueHash<Mirel::FolderPath>, Halcyra::ValueEqual<Mirel::FolderPath>>;

  explicit AccountBranch(std::shared_ptr<Mirel::Account> account);
  ~AccountBranch() override;

  const std::shared_ptr<Mirel::Account>& get_account() const { return account_; }
  const std::shared_ptr<SpecialGrouping>& get_user_folder_group() const { return user_folder_group_; }
  const PathMap& get_folder_entries() const { return folder_entries_; }
  std::shared_ptr<FolderEntry> get_entry_for_path(const std::shared_ptr<Mirel::FolderPath>& path) const;

  // A folder announced before its parent folder waits for it.
  void add_folder(const std::shared_ptr<Mirel::Folder>& folder);
  // With everything below it.
  void remove_folder(const std::shared_ptr<Mirel::Folder>& folder);

  // Role order among special folders, the group after them.
  static int special_folder_comparator(const Sidebar::Entry& a, const Sidebar::Entry& b);
  // Collated names; folders whose names collate alike by path.
  static int normal_folder_comparator(const Sidebar::Entry& a, const Sidebar::Entry& b);

 private:
  bool place_folder(const std::shared_ptr<Mirel::Folder>& folder);

  std::shared_ptr<Mirel::Account> account_;
  std::shared_ptr<SpecialGrouping> user_folder_group_;
  PathMap folder_entries_;
  // Folders whose parent folder has not been shown yet, by that parent's path.
  std::unordered_map<std::shared_ptr<Mirel::FolderPath>, std::vector<std::shared_ptr<Mirel::Folder>>,
                     Halcyra::ValueHash<Mirel::FolderPath>, Halcyra::ValueEqual<Mirel::FolderPath>>
      waiting_;
  Halcyra::Connections connections_;
};

}  // namespace FolderList
