#pragma once
// The search section: one row for the results folder of a search, named after its account once
// there is more than one account.
#include "mail/client/folder-list/folder-list-folder-entry.h"
#include "mail/client/sidebar/sidebar-branch.h"

namespace Mirel {
class SearchFolder;
}

namespace FolderList {

class SearchEntry : public AbstractFolderEntry {
 public:
  explicit SearchEntry(std::shared_ptr<Mirel::SearchFolder> folder);

  std::string get_sidebar_name() const override;
  // "1 result", "5 results".
  std::optional<std::string> get_sidebar_tooltip() const override;
  std::optional<std::string> get_sidebar_icon() const override { return "edit-find-symbolic"; }
  int get_count() const override { return 0; }
  std::string to_string() const override;

 private:
  Halcyra::Connections connections_;
};

class SearchBranch : public Sidebar::RootOnlyBranch {
 public:
  explicit SearchBranch(std::shared_ptr<Mirel::SearchFolder> folder);
  std::shared_ptr<Mirel::SearchFolder> get_search_folder() const;
};

}  // namespace FolderList
