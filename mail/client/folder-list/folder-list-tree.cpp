/*
 * Keeps the sidebar in step with the accounts' folders and announces the folder whose row is
 * selected. An account's section is built by its first added folder and grafted at the account's
 * ordinal; inboxes are also gathered in a shared section, grafted once a second account has a
 * section. Removals announce a null selection before they touch the selected row, so listeners can
 * let go of the folder first.
 */
#include "mail/client/folder-list/folder-list-tree.h"

#include <gdk/gdkkeysyms.h>

#include "common/log.h"
#include "mail/client/notification/new-messages-monitor.h"
#include "mail/engine/api/account.h"
#include "mail/engine/api/folder.h"
#include "mail/engine/api/search-folder.h"

namespace FolderList {

using Mirel::SpecialFolderType;

const std::vector<Gtk::TargetEntry>& Tree::target_entry_list() {
  static const std::vector<Gtk::TargetEntry> list = {Gtk::TargetEntry("application/x-mirel-mail", Gtk::TARGET_SAME_APP, 0)};
  return list;
}

Tree::Tree() : Sidebar::Tree(target_entry_list(), Gdk::ACTION_COPY | Gdk::ACTION_MOVE, nullptr) {
  connections_ += signal_entry_selected().connect([this](const std::shared_ptr<Sidebar::SelectableEntry>& entry) {
    if (auto folder_entry = std::dynamic_pointer_cast<AbstractFolderEntry>(entry))
      folder_selected_.emit(folder_entry->get_folder());
  });
  // Every tree view of the program shares these: Control+N is the program's, j and k move the cursor.
  GtkBindingSet* bindings = gtk_binding_set_by_class(g_type_class_peek(GTK_TYPE_TREE_VIEW));
  // g_type_class_peek does not create the class; it exists by now because the base constructor has
  // already made a tree view.
  if (!bindings) HLOG_FATAL("binding_set != null");
  gtk_binding_entry_remove(bindings, GDK_KEY_N, GDK_CONTROL_MASK);
  gtk_binding_entry_add_signal(bindings, GDK_KEY_j, GdkModifierType(0), "move-cursor", 2, GTK_TYPE_MOVEMENT_STEP,
                               GTK_MOVEMENT_DISPLAY_LINES, G_TYPE_INT, 1);
  gtk_binding_entry_add_signal(bindings, GDK_KEY_k, GdkModifierType(0), "move-cursor", 2, GTK_TYPE_MOVEMENT_STEP,
                               GTK_MOVEMENT_DISPLAY_LINES, G_TYPE_INT, -1);
}

// The handlers capture this and hang on signals of objects that may outlive the tree, so they are
// cut before the members they use are destroyed.
Tree::~Tree() {
  set_new_messages_monitor(nullptr);
  connections_.clear();
  ordinal_watches_.clear();
}

std::shared_ptr<AccountBranch> Tree::get_account_branch(const AccountPtr& account) const {
  auto found = account_branches_.find(account);
  return found == account_branches_.end() ? nullptr : found->second;
}

void Tree::set_new_messages_monitor(std::shared_ptr<NewMessagesMonitor> monitor) {
  monitor_connections_.clear();
  monitor_ = std::move(monitor);
  if (!monitor_) return;
  monitor_connections_ += monitor_->signal_new_messages_arrived().connect(
      [this](const FolderPtr& folder, int total, int) { on_new_messages(folder, total); });
  monitor_connections_ += monitor_->signal_new_messages_retired().connect(
      [this](const FolderPtr& folder, int total) { on_new_messages(folder, total); });
}

// Serves arrival and retirement alike, as the mark depends on the latest count alone: 1 sets it, 0
// clears it.
void Tree::on_new_messages(const FolderPtr& folder, int count) {
  auto account = folder->get_account();
  if (auto branch = get_account_branch(account))
    if (auto entry = branch->get_entry_for_path(folder->get_path())) entry->set_has_new(count > 0);
  if (has_branch(inboxes_branch_))
    if (auto entry = inboxes_branch_->get_entry_for_account(account)) entry->set_has_new(count > 0);
}

void Tree::set_user_folders_root_name(const AccountPtr& account, const std::string& name) {
  if (auto branch = get_account_branch(account)) branch->get_user_folder_group()->rename(name);
}

void Tree::add_folder(const FolderPtr& folder) {
  auto account = folder->get_account();
  if (!account) return;
  // operator[] leaves a null slot for a new account, filled at once, so the size test below
  // already counts it: the second account's first folder makes the size 2 and brings in the
  // inboxes section.
  auto& branch = account_branches_[account];
  if (!branch) branch = std::make_shared<AccountBranch>(account);
  if (!has_branch(branch)) graft(branch, account->get_information()->get_ordinal());
  if (account_branches_.size() > 1 && !has_branch(inboxes_branch_)) graft(inboxes_branch_, INBOXES_POSITION);
  // Recorded even while the section is hidden, so the first account's inbox is already there when
  // a second account brings the section in.
  if (folder->get_special_folder_type() == SpecialFolderType::INBOX) inboxes_branch_->add_inbox(folder);
  if (!ordinal_watches_.count(account))
    ordinal_watches_[account] = account->get_information()->signal_notify().connect([this](const std::string& name) {
      if (name == "ordinal") on_ordinal_changed();
    });
  branch->add_folder(folder);
}

// An entry can exist without a row, as an inbox does while its section is hidden, so has_wrapper
// comes before is_selected.
bool Tree::is_entry_selected(const std::shared_ptr<Sidebar::Entry>& entry) {
  return entry && has_wrapper(entry) && is_selected(entry);
}

void Tree::remove_folder(const FolderPtr& folder) {
  auto account = folder->get_account();
  if (!account) return;
  auto branch = get_account_branch(account);
  if (!branch) HLOG_FATAL("account_branch != null");
  if (!has_branch(branch)) HLOG_FATAL("has_branch(account_branch)");
  std::shared_ptr<Sidebar::Entry> entry = branch->get_entry_for_path(folder->get_path());
  // An inbox can be selected through either of two rows. The one in the inboxes section is
  // considered only when the account's own row is missing or unselected.
  if (has_branch(inboxes_branch_) && (!entry || !is_entry_selected(entry)))
    if (auto inbox = inboxes_branch_->get_entry_for_account(account); inbox && inbox->get_folder() == folder)
      entry = inbox;
  if (is_entry_selected(entry)) folder_selected_.emit(nullptr);
  if (folder->get_special_folder_type() == SpecialFolderType::INBOX) inboxes_branch_->remove_inbox(account);
  branch->remove_folder(folder);
}

void Tree::remove_account(const AccountPtr& account) {
  ordinal_watches_.erase(account);
  if (auto branch = get_account_branch(account)) {
    // Looked for while the entries still have rows: removing rows moves the cursor on, and the
    // null must be announced before that.
    for (const auto& [path, entry] : branch->get_folder_entries())
      if (is_entry_selected(entry)) {
        folder_selected_.emit(nullptr);
        break;
      }
    if (has_branch(branch)) prune(branch);
    account_branches_.erase(account);
  }
  if (auto inbox = inboxes_branch_->get_entry_for_account(account)) {
    if (is_entry_selected(inbox)) folder_selected_.emit(nullptr);
    inboxes_branch_->remove_inbox(account);
  }
  // Tested after the erase above: going from two accounts to one leaves a size of 1 and takes the
  // section away.
  if (account_branches_.size() < 2 && has_branch(inboxes_branch_)) prune(inboxes_branch_);
}

// Moves sections by taking them out and grafting them again. With sections at 1 and 2, the second
// changing to 0 is pruned in the first pass and grafted at 0 in the second, while the other stays
// put.
void Tree::on_ordinal_changed() {
  if (account_branches_.size() < 2) return;
  for (const auto& [account, branch] : account_branches_)
    if (has_branch(branch) && get_position_for_branch(branch) != account->get_information()->get_ordinal()) prune(branch);
  for (const auto& [account, branch] : account_branches_)
    if (!has_branch(branch)) graft(branch, account->get_information()->get_ordinal());
}

void Tree::select_folder(const FolderPtr& folder) {
  if (auto branch = get_account_branch(folder->get_account()))
    if (auto entry = branch->get_entry_for_path(folder->get_path())) place_cursor(entry, false);
}

bool Tree::select_inbox(const AccountPtr& account) {
  // The section holds inboxes even while hidden, so finding an entry there does not prove there is
  // a row to put the cursor on.
  if (!has_branch(inboxes_branch_)) return false;
  auto entry = inboxes_branch_->get_entry_for_account(account);
  if (!entry) return false;
  place_cursor(entry, false);
  return true;
}

void Tree::set_search(const std::shared_ptr<Mirel::SearchFolder>& folder) {
  // The same folder object keeps its row, and only the cursor moves back to it; another folder
  // gets a new section.
  if (search_branch_ && has_branch(search_branch_) && search_branch_->get_search_folder() == folder) {
    place_cursor(search_branch_->get_root(), false);
    return;
  }
  remove_search();
  search_branch_ = std::make_shared<SearchBranch>(folder);
  graft(search_branch_, SEARCH_POSITION);
  place_cursor(search_branch_->get_root(), false);
}

void Tree::remove_search() {
  if (!search_branch_) return;
  if (has_branch(search_branch_)) prune(search_branch_);
  search_branch_.reset();
}

std::string Tree::get_context_action_name(const Sidebar::Entry& entry) const {
  auto* folder_entry = dynamic_cast<const AbstractFolderEntry*>(&entry);
  if (!folder_entry) return {};
  switch (folder_entry->get_folder()->get_special_folder_type()) {
    case SpecialFolderType::SPAM: return "MirelEmptySpam";
    case SpecialFolderType::TRASH: return "MirelEmptyTrash";
    default: return {};
  }
}

bool Tree::on_drag_motion(const Glib::RefPtr<Gdk::DragContext>& context, int x, int y, guint time) {
  // The base class goes first because it may set a drag status of its own, and the last one set is
  // what the pointer shows.
  const bool result = Sidebar::Tree::on_drag_motion(context, x, y, time);
  // The pointer shows what the drop will ask for.
  context->drag_status(is_copy_drag(context->gobj()) ? Gdk::ACTION_COPY : Gdk::ACTION_MOVE, time);
  return result;
}

}  // namespace FolderList
