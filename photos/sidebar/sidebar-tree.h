#pragma once
// The sidebar widget of the library window: a tree view that shows grafted branches as top-level
// rows ordered by their position, mirrors every change of those branches into its rows, draws each
// entry with its name, tooltip and icons, lets only selectable entries be selected and reports the
// selection. Rows hold a wrapper of their entry; top-level rows hold root wrappers with the branch's
// position. It renames entries in place, handles its own keys, mouse buttons and context menus, and
// hands drops to the entries under the pointer; each of these only for entries with the interface
// in question.
#include <gtkmm/cellrendererpixbuf.h>
#include <gtkmm/cellrenderertext.h>
#include <gtkmm/treerowreference.h>
#include <gtkmm/treestore.h>
#include <gtkmm/treeview.h>

#include <functional>
#include <map>
#include <memory>
#include <unordered_map>

#include "common/connections.h"
#include "photos/sidebar/sidebar-branch.h"
#include "photos/sidebar/sidebar-default-menu.h"

class SidebarTree : public Gtk::TreeView {
 public:
  using EntryPtr = std::shared_ptr<SidebarEntry>;
  using BranchPtr = std::shared_ptr<SidebarBranch>;

  // A drop from another program, with the entry under the pointer (null over empty space); the
  // handler finishes the drag itself.
  using ExternalDropHandler = std::function<void(const Glib::RefPtr<Gdk::DragContext>& context, SidebarEntry* target,
                                                 const Gtk::SelectionData& data, guint info, guint time)>;

  // A tree that takes no drops.
  SidebarTree();
  // Drops of those targets; drags start at entries with the third target (the tag path).
  SidebarTree(const std::vector<Gtk::TargetEntry>& targets, Gdk::DragAction actions, ExternalDropHandler handler);
  ~SidebarTree() override;

  // Position 0 or more (else a critical and nothing happens); a branch is grafted once.
  void graft(const BranchPtr& branch, int position);
  void prune(const BranchPtr& branch);

  // False, with a warning, when the entry has no row.
  bool is_selected(SidebarEntry& entry);
  bool is_any_selected();
  // Expands the row and its ancestors; false when the entry has no row.
  bool expand_to_entry(SidebarEntry& entry);
  // Expands down along the first children from the entry's row.
  void expand_to_first_child(SidebarEntry& entry);
  void toggle_branch_expansion(const Gtk::TreePath& path, bool expand_all);
  bool scroll_to_entry(SidebarEntry& entry);
  // Expands to the entry, selects its row and moves the cursor there; with `mask_signal` the move is
  // not reported as "entry-selected". False when the entry has no row.
  bool place_cursor(SidebarEntry& entry, bool mask_signal);

  // Renaming in place is off while any disable is not matched by an enable. An enable with no
  // selected row changes nothing.
  void enable_editing();
  void disable_editing();
  // Moves the cursor to the entry (not reported) and starts editing its name; false when it cannot.
  bool rename_entry_in_place(SidebarEntry& entry);
  bool is_editing() const { return editing_entry_ != nullptr; }
  // The keys the tree handles itself, which the window hands it first while it has the focus.
  static bool is_keypress_interpreted(const GdkEventKey* event);

  // The menu over empty space, and what its actions do.
  SidebarDefaultMenuActions& default_menu_actions() { return default_menu_.actions(); }
  Gtk::Menu* get_default_context_menu() { return default_menu_.get_menu(); }
  // A drop from inside the program onto the entry: a tag path goes to the entry as it is, anything
  // else is read as media, and fails without asking the entry when it names none.
  static bool deliver_internal_drop(SidebarEntry* target, const Gtk::SelectionData& data);
  // The entry's own menu, after reporting a selectable entry as selected; false when none was shown.
  bool popup_context_menu(const Gtk::TreePath& path, GdkEventButton* event);

  // The row's current content, for those that read the tree as it is drawn.
  struct RowContent {
    std::string markup;
    std::string tooltip;
    SidebarIcon icon;
    Glib::RefPtr<Gdk::Pixbuf> closed_pixbuf, open_pixbuf;
    bool icon_visible = false;
  };
  std::optional<RowContent> get_row_content(SidebarEntry& entry);
  // The entries of the rows under `parent` (the top-level rows with none), in row order.
  std::vector<EntryPtr> get_row_entries(SidebarEntry* parent = nullptr);

  sigc::signal<void(const EntryPtr&)>& signal_entry_selected() { return entry_selected_; }
  sigc::signal<void(const EntryPtr&)>& signal_selected_entry_removed() { return selected_entry_removed_; }
  sigc::signal<void(const BranchPtr&)>& signal_branch_added() { return branch_added_; }
  sigc::signal<void(const BranchPtr&)>& signal_branch_removed() { return branch_removed_; }
  sigc::signal<void(const BranchPtr&, bool)>& signal_branch_shown() { return branch_shown_; }
  sigc::signal<void(const EntryPtr&, Page&)>& signal_page_created() { return page_created_; }
  sigc::signal<void(const EntryPtr&, Page&)>& signal_destroying_page() { return destroying_page_; }

 protected:
  void on_cursor_changed() override;
  bool on_key_press_event(GdkEventKey* event) override;
  bool on_button_press_event(GdkEventButton* event) override;
  bool on_drag_motion(const Glib::RefPtr<Gdk::DragContext>& context, int x, int y, guint time) override;
  void on_drag_data_get(const Glib::RefPtr<Gdk::DragContext>& context, Gtk::SelectionData& data, guint info,
                        guint time) override;
  void on_drag_data_received(const Glib::RefPtr<Gdk::DragContext>& context, int x, int y,
                             const Gtk::SelectionData& data, guint info, guint time) override;

 private:
  struct EntryWrapper {
    EntryPtr entry;
    Gtk::TreeRowReference row;
    bool is_root = false;
    int root_position = 0;
    Halcyra::Connections connections;

    Gtk::TreePath get_path() const { return row.is_valid() ? row.get_path() : Gtk::TreePath(); }
  };
  struct Columns : Gtk::TreeModelColumnRecord {
    Columns();
    Gtk::TreeModelColumn<Glib::ustring> name, tooltip;
    Gtk::TreeModelColumn<EntryWrapper*> wrapper;
    Gtk::TreeModelColumn<Glib::RefPtr<Gio::Icon>> icon;
    Gtk::TreeModelColumn<Glib::RefPtr<Gdk::Pixbuf>> closed_pixbuf, open_pixbuf;
    Gtk::TreeModelColumn<bool> icon_visible;
  };
  struct GraftedBranch {
    int position = 0;
    Halcyra::Connections connections;
  };

  EntryWrapper* get_wrapper(const SidebarEntry& entry);
  EntryWrapper& wrapper_of(const SidebarEntry& entry);
  bool has_wrapper(const SidebarEntry& entry) const { return entries_.count(&entry) > 0; }
  EntryWrapper* get_wrapper_at_iter(const Gtk::TreeIter& iter);
  EntryWrapper* get_wrapper_at_path(const Gtk::TreePath& path);
  Gtk::TreeIter iter_of(const EntryWrapper& wrapper);
  std::optional<Gtk::TreePath> get_selected_path();
  bool is_category_header(const EntryWrapper& wrapper);

  void associate_branch(const BranchPtr& branch);
  void associate_children(SidebarBranch& branch, SidebarEntry& parent, const Gtk::TreeIter& parent_row);
  EntryWrapper& associate_entry(const Gtk::TreeIter& row, const EntryPtr& entry, bool is_root, int position);
  void disassociate_wrapper(EntryWrapper& wrapper);
  void disassociate_wrapper_and_signal(EntryWrapper& wrapper);
  void disassociate_branch(SidebarBranch& branch);
  void load_entry_icons(const Gtk::TreeIter& row);
  void load_branch_icons(const Gtk::TreeIter& row);
  Glib::RefPtr<Gdk::Pixbuf> fetch_icon_pixbuf(const SidebarIcon& icon);
  void on_theme_change();

  void set_name_editable(bool editable);
  bool can_rename_path(const Gtk::TreePath& path);
  bool rename_in_place();
  bool destroy_path(const Gtk::TreePath& path);
  void popup_default_context_menu(GdkEventButton* event);
  bool on_context_menu_keypress();
  void on_editing_started(GtkCellEditable* editable);
  void on_editing_canceled();
  void on_editing_done();
  void end_edit();

  void on_branch_entry_added(const BranchPtr& branch, const EntryPtr& entry);
  void on_branch_entry_removed(const EntryPtr& entry);
  void on_branch_entry_moved(const BranchPtr& branch, const EntryPtr& entry);
  void on_branch_entry_reparented(const BranchPtr& branch, const EntryPtr& entry);
  void on_branch_children_reordered(const BranchPtr& branch, const EntryPtr& entry);
  void on_show_branch(const BranchPtr& branch, bool shown);

  Columns columns_;
  Glib::RefPtr<Gtk::TreeStore> store_;
  // Owned by the view.
  Gtk::CellRendererPixbuf* icon_renderer_ = nullptr;
  Gtk::CellRendererText* name_renderer_ = nullptr;
  GtkIconTheme* icon_theme_ = nullptr;
  gulong theme_changed_id_ = 0;
  std::unordered_map<std::string, Glib::RefPtr<Gdk::Pixbuf>> icon_cache_;
  std::unordered_map<const SidebarEntry*, std::unique_ptr<EntryWrapper>> entries_;
  std::map<BranchPtr, GraftedBranch> branches_;
  int editing_disabled_ = 0;
  int mask_entry_selected_ = 0;
  // Held (with a reference) from the start of an edit to its end.
  GtkEntry* editing_entry_ = nullptr;
  gulong editing_done_id_ = 0;
  gulong editing_focus_out_id_ = 0;
  Gtk::TreeRowReference last_pressed_;
  SidebarDefaultMenu default_menu_;
  ExternalDropHandler external_drop_handler_;
  bool internal_drag_in_progress_ = false;
  EntryPtr internal_drag_source_entry_;
  Halcyra::Connections own_connections_;

  sigc::signal<void(const EntryPtr&)> entry_selected_;
  sigc::signal<void(const EntryPtr&)> selected_entry_removed_;
  sigc::signal<void(const BranchPtr&)> branch_added_;
  sigc::signal<void(const BranchPtr&)> branch_removed_;
  sigc::signal<void(const BranchPtr&, bool)> branch_shown_;
  sigc::signal<void(const EntryPtr&, Page&)> page_created_;
  sigc::signal<void(const EntryPtr&, Page&)> destroying_page_;
};
