#pragma once
// The generic sidebar: a tree view showing grafted branches one after another by their positions,
// one row per shown entry kept in step with its entry and branch through their signals, each drawn
// as an icon, a name and a count badge. Rows expand and collapse only when the tree's own operations
// ask. Input: only selectable rows are selected, a subclass may refuse a cursor move, F2 renames in
// place, Return toggles, Delete destroys, right clicks show a row's one-action menu, and drops land on
// rows, never between them.
#include <gtk/gtk.h>
#include <gtkmm/cellrendererpixbuf.h>
#include <gtkmm/cellrenderertext.h>
#include <gtkmm/icontheme.h>
#include <gtkmm/menu.h>
#include <gtkmm/treerowreference.h>
#include <gtkmm/treestore.h>
#include <gtkmm/treeview.h>

#include <functional>
#include <map>
#include <memory>
#include <unordered_map>

#include "common/connections.h"
#include "mail/client/sidebar/sidebar-branch.h"
#include "mail/client/sidebar/sidebar-count-cell-renderer.h"

namespace Sidebar {

// The row of one entry; its row reference follows the row while others come and go around it.
class TreeEntryWrapper {
 public:
  TreeEntryWrapper(const Glib::RefPtr<Gtk::TreeStore>& store, std::shared_ptr<Entry> entry, const Gtk::TreePath& path)
      : entry(std::move(entry)), row(store, path), store_(store) {}
  virtual ~TreeEntryWrapper() = default;
  // Empty once the row is gone.
  Gtk::TreePath get_path() const { return row.is_valid() ? row.get_path() : Gtk::TreePath(); }
  // The row must still exist.
  Gtk::TreeIter get_iter() const;

  const std::shared_ptr<Entry> entry;
  Gtk::TreeRowReference row;
  // The tree's handlers on the entry.
  Halcyra::Connections connections;

 private:
  Glib::RefPtr<Gtk::TreeStore> store_;
};

// The row of a branch's root at the top level.
class TreeRootWrapper : public TreeEntryWrapper {
 public:
  TreeRootWrapper(const Glib::RefPtr<Gtk::TreeStore>& store, std::shared_ptr<Entry> entry, const Gtk::TreePath& path,
                  int position)
      : TreeEntryWrapper(store, std::move(entry), path), position(position) {}
  const int position;
};

class Tree : public Gtk::TreeView {
 public:
  using EntryPtr = std::shared_ptr<Entry>;
  using BranchPtr = std::shared_ptr<Branch>;
  using WrapperPtr = std::shared_ptr<TreeEntryWrapper>;
  // A drop from another program: the entry under the drop point or none; it finishes the drag.
  using ExternalDropHandler = std::function<void(GdkDragContext* context, const EntryPtr& entry,
                                                 const Gtk::SelectionData& data, guint info, guint time)>;

  struct Columns : Gtk::TreeModelColumnRecord {
    Columns() {
      add(name);
      add(tooltip);
      add(wrapper);
      add(icon);
      add(count);
    }
    Gtk::TreeModelColumn<Glib::ustring> name;     // markup
    Gtk::TreeModelColumn<Glib::ustring> tooltip;  // markup, or none
    Gtk::TreeModelColumn<WrapperPtr> wrapper;
    Gtk::TreeModelColumn<Glib::ustring> icon;  // or none
    Gtk::TreeModelColumn<int> count;
  };
  static const Columns& columns();

  Tree(const std::vector<Gtk::TargetEntry>& targets, Gdk::DragAction actions, ExternalDropHandler drop_handler,
       Glib::RefPtr<Gtk::IconTheme> icon_theme = {});
  ~Tree() override;

  const Glib::RefPtr<Gtk::TreeStore>& get_store() const { return store_; }

  void graft(const BranchPtr& branch, int position);
  bool has_branch(const BranchPtr& branch) const { return branches_.count(branch) > 0; }
  // INT_MIN for a branch not grafted.
  int get_position_for_branch(const BranchPtr& branch) const;
  void prune(const BranchPtr& branch);
  void prune_all();

  bool is_selected(const EntryPtr& entry);
  bool is_any_selected();
  bool expand_to_entry(const EntryPtr& entry);
  void expand_to_first_child(const EntryPtr& entry);
  void toggle_branch_expansion(const Gtk::TreePath& path, bool expand_all);
  bool scroll_to_entry(const EntryPtr& entry);

  // Expands to the entry, selects it, moves the cursor there (silently with `suppress`) and scrolls.
  bool place_cursor(const EntryPtr& entry, bool suppress);
  bool rename_entry_in_place(const EntryPtr& entry);
  // Calls nest.
  void disable_editing();
  void enable_editing();
  void set_default_context_menu(std::unique_ptr<Gtk::Menu> menu) { default_context_menu_ = std::move(menu); }
  // The window's actions, from which the rows' context menus are made.
  void set_actions(GtkActionGroup* actions) { actions_ = actions; }
  // The menu last shown for a row, or none.
  Gtk::Menu* get_entry_context_menu() const { return entry_context_menu_.get(); }
  // F2, Delete, Return and KP_Enter: the keys the tree handles itself.
  static bool is_keypress_interpreted(const GdkEventKey& event);
  bool has_wrapper(const EntryPtr& entry) const { return entry && entry_map_.count(entry.get()) > 0; }
  // The wrapper of the entry's row, or none.
  WrapperPtr get_wrapper(const EntryPtr& entry) const;

  sigc::signal<void(const std::shared_ptr<SelectableEntry>&)>& signal_entry_selected() { return entry_selected_; }
  sigc::signal<void(const std::shared_ptr<SelectableEntry>&)>& signal_selected_entry_removed() {
    return selected_entry_removed_;
  }
  sigc::signal<void(const BranchPtr&)>& signal_branch_added() { return branch_added_; }
  sigc::signal<void(const BranchPtr&)>& signal_branch_removed() { return branch_removed_; }
  sigc::signal<void(const BranchPtr&, bool)>& signal_branch_shown() { return branch_shown_; }

 protected:
  // Whether a cursor move to a selectable entry is accepted.
  virtual bool accept_cursor_changed() { return true; }
  // The name of the one window action a row's context menu holds; empty for no menu.
  virtual std::string get_context_action_name(const Entry&) const { return {}; }

  void on_cursor_changed() override;
  bool on_button_press_event(GdkEventButton* event) override;
  bool on_key_press_event(GdkEventKey* event) override;
  bool on_popup_menu();
  bool on_drag_motion(const Glib::RefPtr<Gdk::DragContext>& context, int x, int y, guint time) override;
  void on_drag_begin(const Glib::RefPtr<Gdk::DragContext>& context) override;
  void on_drag_end(const Glib::RefPtr<Gdk::DragContext>& context) override;
  void on_drag_data_get(const Glib::RefPtr<Gdk::DragContext>& context, Gtk::SelectionData& data, guint info,
                        guint time) override;
  void on_drag_data_received(const Glib::RefPtr<Gdk::DragContext>& context, int x, int y,
                             const Gtk::SelectionData& data, guint info, guint time) override;
  bool on_test_expand_row(const Gtk::TreeIter& iter, const Gtk::TreePath& path) override;
  bool on_test_collapse_row(const Gtk::TreeIter& iter, const Gtk::TreePath& path) override;

  WrapperPtr get_wrapper_at_iter(const Gtk::TreeIter& iter) const;
  WrapperPtr get_wrapper_at_path(const Gtk::TreePath& path) const;
  WrapperPtr get_selected_wrapper();
  bool popup_context_menu(const Gtk::TreePath& path, const GdkEventButton* event);

 private:
  std::string name_markup(const Entry& entry) const;
  void associate_wrapper(const Gtk::TreeIter& iter, const WrapperPtr& wrapper);
  void associate_entry(const Gtk::TreeIter& iter, const EntryPtr& entry);
  void associate_children(const Branch& branch, const EntryPtr& parent, const Gtk::TreeIter& parent_iter);
  void associate_branch(const BranchPtr& branch);
  void disassociate_wrapper(WrapperPtr wrapper);
  void disassociate_wrapper_and_signal(WrapperPtr wrapper);
  void disassociate_branch(const BranchPtr& branch);
  void connect_entry(const WrapperPtr& wrapper);
  void fill_row(const Gtk::TreeIter& iter, const WrapperPtr& wrapper);
  Gtk::TreeIter row_of(const EntryPtr& entry, const char* check) const;
  Gtk::TreeIter parent_row(const Branch& branch, const EntryPtr& entry) const;
  void set_tooltip(const Gtk::TreeIter& iter, const std::optional<std::string>& tooltip);
  void set_icon(const Gtk::TreeIter& iter, const std::optional<std::string>& icon);
  bool toggle_row(const Gtk::TreeIter& iter, const Gtk::TreePath& path);
  void expand_path(const Gtk::TreePath& path);
  bool rename_in_place();

  void on_entry_added(const Branch& branch, const EntryPtr& entry);
  void on_entry_removed(const EntryPtr& entry);
  void on_entry_moved(const Branch& branch, const EntryPtr& entry);
  void on_entry_reparented(const Branch& branch, const EntryPtr& entry);
  void on_children_reordered(const Branch& branch, const EntryPtr& entry);
  void on_show_branch(const BranchPtr& branch, bool shown);

  void on_editing_started(Gtk::CellEditable* editable, const Glib::ustring& path);
  void on_editing_canceled();
  void on_editing_done();

  Glib::RefPtr<Gtk::TreeStore> store_;
  Glib::RefPtr<Gtk::IconTheme> icon_theme_;
  Gtk::TreeViewColumn text_column_, count_column_;
  Gtk::CellRendererPixbuf icon_renderer_;
  Gtk::CellRendererText label_renderer_;
  CountCellRenderer count_renderer_;
  ExternalDropHandler drop_handler_;
  std::unordered_map<const Entry*, WrapperPtr> entry_map_;
  std::map<BranchPtr, int> branches_;
  std::map<BranchPtr, Halcyra::Connections> branch_connections_;
  bool manual_toggle_pending_ = false;
  bool manual_toggle_scope_ = false;
  int collapse_attempts_ = 0;

  Gtk::Entry* edit_field_ = nullptr;
  Halcyra::Connections edit_connections_;
  int editing_block_count_ = 0;
  bool suppress_entry_selected_ = false;
  TreeEntryWrapper* cursor_wrapper_ = nullptr;  // not owned
  std::unique_ptr<Gtk::Menu> default_context_menu_, entry_context_menu_;
  GtkActionGroup* actions_ = nullptr;
  bool internal_drag_active_ = false;
  EntryPtr drag_source_entry_;
  Gtk::TreeRowReference last_clicked_row_;

  sigc::signal<void(const std::shared_ptr<SelectableEntry>&)> entry_selected_, selected_entry_removed_;
  sigc::signal<void(const BranchPtr&)> branch_added_, branch_removed_;
  sigc::signal<void(const BranchPtr&, bool)> branch_shown_;
  Halcyra::Connections connections_;
};

}  // namespace Sidebar
