#pragma once
// The folder list's rows of engine folders: the name, an icon by the folder's role, the count of
// unread or total mail, a tooltip with the counts, bold while the folder has new mail, and drops of
// conversations turned into copy or move requests. Each entry watches its folder and announces
// every change, so the sidebar redraws the row by itself.
#include <memory>

#include "common/connections.h"
#include "mail/client/sidebar/sidebar-entry.h"

namespace Mirel {
class AccountInformation;
class Folder;
}  // namespace Mirel

namespace FolderList {

class Tree;

class AbstractFolderEntry : public Sidebar::SelectableEntry {
 public:
  explicit AbstractFolderEntry(std::shared_ptr<Mirel::Folder> folder) : folder_(std::move(folder)) {}

  const std::shared_ptr<Mirel::Folder>& get_folder() const { return folder_; }
  std::string to_string() const override { return "AbstractFolderEntry: " + get_sidebar_name(); }
  // The folder list the row is shown in, while it is.
  void grafted(Sidebar::Tree& tree) override;
  void pruned(Sidebar::Tree& tree) override;

 protected:
  Tree* get_folder_list() const { return folder_list_; }

 private:
  std::shared_ptr<Mirel::Folder> folder_;
  Tree* folder_list_ = nullptr;  // not owned; set while grafted
};

class FolderEntry : public AbstractFolderEntry,
                    public Sidebar::InternalDropTargetEntry,
                    public Sidebar::EmphasizableEntry {
 public:
  explicit FolderEntry(std::shared_ptr<Mirel::Folder> folder);

  std::string get_sidebar_name() const override;
  // "12 messages, 3 unread".
  std::optional<std::string> get_sidebar_tooltip() const override;
  std::optional<std::string> get_sidebar_icon() const override;
  int get_count() const override;
  std::string to_string() const override { return "FolderEntry: " + get_sidebar_name(); }

  bool is_emphasized() const override { return has_new_; }
  // Announced only when it changes.
  void set_has_new(bool has_new);
  // Asks the folder list to copy (Control held) or move the dragged conversations here; always true.
  bool internal_drop_received(GdkDragContext* context, const Gtk::SelectionData& data) override;

 private:
  bool has_new_ = false;
  Halcyra::Connections connections_;
};

// An account's inbox in the inboxes section, named after the account.
class InboxFolderEntry : public FolderEntry {
 public:
  explicit InboxFolderEntry(std::shared_ptr<Mirel::Folder> inbox);

  std::string get_sidebar_name() const override;
  std::shared_ptr<Mirel::AccountInformation> get_account_information() const;

 private:
  std::shared_ptr<Mirel::AccountInformation> information_;
  Halcyra::Connections connections_;
};

// The account's nickname, or its address while it has none.
std::string account_name(const Mirel::AccountInformation& information);

// Whether Control is held on the drag's pointer over its destination window.
bool is_copy_drag(GdkDragContext* context);

}  // namespace FolderList
