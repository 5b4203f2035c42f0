#pragma once
// The main window's sidebar of folders: the inboxes of all accounts (while there are two or more),
// the search results while a search is shown, and one section per account in the accounts' order.
// It reports the folder the user selects and the folder conversations are dropped on, lets the
// window veto a change of selection, and marks folders with new mail.
#include <functional>
#include <map>
#include <memory>

#include "common/connections.h"
#include "mail/client/folder-list/folder-list-account-branch.h"
#include "mail/client/folder-list/folder-list-inboxes-branch.h"
#include "mail/client/folder-list/folder-list-search-entry.h"
#include "mail/client/sidebar/sidebar-tree.h"

class NewMessagesMonitor;

namespace FolderList {

class Tree : public Sidebar::Tree {
 public:
  using FolderPtr = std::shared_ptr<Mirel::Folder>;
  using AccountPtr = std::shared_ptr<Mirel::Account>;
  // Section positions: lower ones first; an account's section sits at its ordinal.
  static constexpr int INBOXES_POSITION = -2;
  static constexpr int SEARCH_POSITION = -1;
  // The one drag target, shared with the conversation list; drops carry no data that is read.
  static const std::vector<Gtk::TargetEntry>& target_entry_list();

  Tree();
  ~Tree() override;

  // Null only detaches the previous one.
  void set_new_messages_monitor(std::shared_ptr<NewMessagesMonitor> monitor);
  // Names the account's group of other folders; nothing before the account has a section.
  void set_user_folders_root_name(const AccountPtr& account, const std::string& name);
  void add_folder(const FolderPtr& folder);
  void remove_folder(const FolderPtr& folder);
  void remove_account(const AccountPtr& account);
  void select_folder(const FolderPtr& folder);
  // False when the inboxes section is not shown or holds no row for the account.
  bool select_inbox(const AccountPtr& account);
  void set_search(const std::shared_ptr<Mirel::SearchFolder>& folder);
  void remove_search();
  // The window's answer to whether the shown conversation may be replaced now.
  void set_can_switch(std::function<bool()> can_switch) { can_switch_ = std::move(can_switch); }

  const std::shared_ptr<InboxesBranch>& get_inboxes_branch() const { return inboxes_branch_; }
  std::shared_ptr<AccountBranch> get_account_branch(const AccountPtr& account) const;

  // A folder-list row was selected (null just before a selected folder's row goes).
  sigc::signal<void(const FolderPtr&)>& signal_folder_selected() { return folder_selected_; }
  sigc::signal<void(const FolderPtr&)>& signal_copy_conversation() { return copy_conversation_; }
  sigc::signal<void(const FolderPtr&)>& signal_move_conversation() { return move_conversation_; }

 protected:
  bool accept_cursor_changed() override { return !can_switch_ || can_switch_(); }
  std::string get_context_action_name(const Sidebar::Entry& entry) const override;
  bool on_drag_motion(const Glib::RefPtr<Gdk::DragContext>& context, int x, int y, guint time) override;

 private:
  void on_ordinal_changed();
  void on_new_messages(const FolderPtr& folder, int count);
  bool is_entry_selected(const std::shared_ptr<Sidebar::Entry>& entry);

  std::map<AccountPtr, std::shared_ptr<AccountBranch>> account_branches_;
  std::shared_ptr<InboxesBranch> inboxes_branch_ = std::make_shared<InboxesBranch>();
  std::shared_ptr<SearchBranch> search_branch_;
  std::shared_ptr<NewMessagesMonitor> monitor_;
  Halcyra::Connections monitor_connections_;
  std::map<AccountPtr, Halcyra::ScopedConnection> ordinal_watches_;
  std::function<bool()> can_switch_;
  sigc::signal<void(const FolderPtr&)> folder_selected_, copy_conversation_, move_conversation_;
  Halcyra::Connections connections_;
};

}  // namespace FolderList
