/*
 * Shows grafted branches as rows of a tree store and turns user input into signals and calls on
 * the entries. Each entry with a row has a wrapper, found by entry address in entries_ and from a
 * row through the wrapper column; the wrapper's row reference leads back to the row. Grafting
 * builds the rows of a shown branch and connects to its signals, and later changes arrive in
 * handlers that ask the already changed branch where the row belongs. Two counters are shared
 * throughout: mask_entry_selected_ silences selection reports during the tree's own cursor moves,
 * and editing_disabled_ blocks renaming.
 */
#include "photos/sidebar/sidebar-tree.h"

#include <gtkmm/menu.h>

#include "common/gtk/dest-row.h"
#include "common/log.h"
#include "photos/media/media-source-serialization.h"
#include "photos/pages/ui-resources.h"
#include "photos/sidebar/sidebar-tree-accessible.h"
#include "photos/util/string-utilities.h"

// The expression is evaluated in every build, so an assertion may carry work: disassociate_wrapper
// erases from entries_ inside one.
#define TREE_ASSERT(expr)                                                    \
  do {                                                                       \
    if (!(expr)) HLOG_FATAL("%s: assertion failed: (%s)", G_STRFUNC, #expr); \
  } while (0)

namespace {

constexpr int ICON_SIZE = 16;

// Both the name and the tooltip column are read as markup, so a raw ampersand or angle bracket in
// an entry's text would break the row's display. Text from entries passes through here before it
// is stored.
std::string escaped(const std::optional<std::string>& text) { return guarded_markup_escape_text(text); }

}  // namespace

// The order of these calls numbers the columns from 0. The constructor passes the tooltip column
// to the view as the number 1, so a column added before it would shift that.
SidebarTree::Columns::Columns() {
  add(name);
  add(tooltip);
  add(wrapper);
  add(icon);
  add(closed_pixbuf);
  add(open_pixbuf);
  add(icon_visible);
}

// Without targets the main constructor enables neither dropping on rows nor dragging them.
SidebarTree::SidebarTree() : SidebarTree({}, Gdk::DragAction(0), nullptr) {}

SidebarTree::SidebarTree(const std::vector<Gtk::TargetEntry>& targets, Gdk::DragAction actions,
                         ExternalDropHandler handler)
    : Glib::ObjectBase("SidebarTree"), external_drop_handler_(std::move(handler)) {
  // Set on the tree's own class before its first accessible is made; the class is this tree's alone.
  static const bool accessible_set = [this] {
    gtk_widget_class_set_accessible_type(GTK_WIDGET_GET_CLASS(gobj()), sidebar_tree_accessible_get_type());
    return true;
  }();
  (void)accessible_set;
  store_ = Gtk::TreeStore::create(columns_);
  set_model(store_);

  auto* column = Gtk::manage(new Gtk::TreeViewColumn());
  icon_renderer_ = Gtk::manage(new Gtk::CellRendererPixbuf());
  name_renderer_ = Gtk::manage(new Gtk::CellRendererText());
  column->set_sizing(Gtk::TREE_VIEW_COLUMN_FIXED);
  column->pack_start(*icon_renderer_, false);
  // A row with children shows one of the two expander pixbufs, depending on whether it is open. A
  // row without children shows the plain icon.
  column->add_attribute(icon_renderer_->property_gicon(), columns_.icon);
  column->add_attribute(icon_renderer_->property_pixbuf_expander_closed(), columns_.closed_pixbuf);
  column->add_attribute(icon_renderer_->property_pixbuf_expander_open(), columns_.open_pixbuf);
  column->add_attribute(icon_renderer_->property_visible(), columns_.icon_visible);
  column->pack_start(*name_renderer_, true);
  column->add_attribute(name_renderer_->property_markup(), columns_.name);
  append_column(*column);

  set_headers_visible(false);
  set_enable_search(false);
  set_show_expanders(true);
  set_reorderable(false);
  set_enable_tree_lines(false);
  set_grid_lines(Gtk::TREE_VIEW_GRID_LINES_NONE);
  set_tooltip_column(1);

  auto selection = get_selection();
  selection->set_mode(Gtk::SELECTION_BROWSE);
  // Refusing here keeps the selection on selectable entries, which disassociate_wrapper_and_signal
  // later asserts. A row whose wrapper is not stored yet is refused as well.
  selection->set_select_function([this](const Glib::RefPtr<Gtk::TreeModel>&, const Gtk::TreePath& path, bool) {
    auto iter = store_->get_iter(path);
    EntryWrapper* wrapper = nullptr;
    if (iter) wrapper = (*iter)[columns_.wrapper];
    return wrapper && dynamic_cast<SidebarSelectableEntry*>(wrapper->entry.get()) != nullptr;
  });

  icon_theme_ = UiResources::get_icon_theme_engine();
  // The tree holds its own reference until the destructor, which disconnects the handler before
  // letting go: the handler carries a plain pointer to this tree.
  g_object_ref(icon_theme_);
  theme_changed_id_ = g_signal_connect_swapped(icon_theme_, "changed", G_CALLBACK(+[](SidebarTree* self) {
                                                 self->on_theme_change();
                                               }),
                                               this);
  get_style_context()->add_class("source-list");

  own_connections_ += name_renderer_->signal_editing_started().connect(
      [this](Gtk::CellEditable* editable, const Glib::ustring&) { on_editing_started(editable->gobj()); });
  own_connections_ += name_renderer_->signal_editing_canceled().connect([this] { on_editing_canceled(); });

  // Connected ahead of the default handler, so a true result ends the signal there.
  own_connections_ += signal_popup_menu().connect([this] { return on_context_menu_keypress(); }, false);
  if (!targets.empty()) {
    enable_model_drag_dest(targets, actions);
    // Tags are dragged within the sidebar; media come from the pages.
    if (targets.size() > 2) enable_model_drag_source({targets[2]}, Gdk::BUTTON1_MASK, Gdk::ACTION_COPY);
  }
  // The source entry is not known yet when the drag begins. The first motion over a row fills it
  // in, and the end of the drag clears it for the next one.
  own_connections_ += signal_drag_begin().connect([this](const Glib::RefPtr<Gdk::DragContext>&) {
    internal_drag_in_progress_ = true;
  });
  own_connections_ += signal_drag_end().connect([this](const Glib::RefPtr<Gdk::DragContext>&) {
    internal_drag_in_progress_ = false;
    internal_drag_source_entry_.reset();
  });
  own_connections_ += signal_drag_motion().connect(
      [this](const Glib::RefPtr<Gdk::DragContext>&, int x, int y, guint) {
        // Takes the first row the pointer is over as the dragged one and keeps it for the rest of
        // the drag. This is needed for rows that cannot be selected, since for them the selection
        // points at some other row. The handler returns false so that on_drag_motion still runs.
        if (internal_drag_in_progress_ && !internal_drag_source_entry_) {
          Gtk::TreePath path;
          Gtk::TreeViewDropPosition position;
          if (Halcyra::dest_row_at_pos(*this, x, y, path, position))
            if (EntryWrapper* wrapper = get_wrapper_at_path(path)) internal_drag_source_entry_ = wrapper->entry;
        }
        return false;
      },
      false);
}

// Handlers are cut first, so that nothing below calls back into a half-destroyed tree. Rows are
// not taken down one by one here, so entries get no `pruned` call from this path.
SidebarTree::~SidebarTree() {
  own_connections_.clear();
  end_edit();
  // The rows point at the wrappers, which go first.
  unset_model();
  g_signal_handler_disconnect(icon_theme_, theme_changed_id_);
  g_object_unref(icon_theme_);
  branches_.clear();
  for (auto& [entry, wrapper] : entries_) wrapper->connections.clear();
}

// Lookups.

SidebarTree::EntryWrapper* SidebarTree::get_wrapper(const SidebarEntry& entry) {
  // For callers that can go on without a row: a miss is logged and gives null. Where a missing row
  // means that the tree and its branch disagree, wrapper_of is used and ends the program instead.
  auto it = entries_.find(&entry);
  if (it == entries_.end()) {
    HLOG_WARNING("Entry %s not found in sidebar", const_cast<SidebarEntry&>(entry).to_string().c_str());
    return nullptr;
  }
  return it->second.get();
}

SidebarTree::EntryWrapper& SidebarTree::wrapper_of(const SidebarEntry& entry) {
  auto it = entries_.find(&entry);
  if (it == entries_.end())
    HLOG_FATAL("Entry %s not found in sidebar", const_cast<SidebarEntry&>(entry).to_string().c_str());
  return *it->second;
}

SidebarTree::EntryWrapper* SidebarTree::get_wrapper_at_iter(const Gtk::TreeIter& iter) {
  // Null for a row that has been inserted but not yet filled by associate_entry.
  EntryWrapper* wrapper = (*iter)[columns_.wrapper];
  if (!wrapper) HLOG_MESSAGE("No entry found in sidebar at %s", store_->get_path(iter).to_string().c_str());
  return wrapper;
}

SidebarTree::EntryWrapper* SidebarTree::get_wrapper_at_path(const Gtk::TreePath& path) {
  auto iter = store_->get_iter(path);
  if (!iter) {
    HLOG_MESSAGE("No entry found in sidebar at %s", path.to_string().c_str());
    return nullptr;
  }
  return get_wrapper_at_iter(iter);
}

// Iterators are taken afresh from the row reference each time rather than kept: the reference
// follows its row when others are inserted, removed or reordered. The assertion fails for a
// wrapper whose row has been erased.
Gtk::TreeIter SidebarTree::iter_of(const EntryWrapper& wrapper) {
  auto iter = store_->get_iter(wrapper.get_path());
  TREE_ASSERT(iter);
  return iter;
}

// The selection mode allows one row at most, hence the assertion. No selection gives an empty
// result, not an empty path.
std::optional<Gtk::TreePath> SidebarTree::get_selected_path() {
  auto rows = get_selection()->get_selected_rows();
  TREE_ASSERT(rows.size() <= 1);
  if (rows.empty()) return std::nullopt;
  return rows.front();
}

// A header is an expandable entry at the top level: path 2 has size 1 and qualifies, path 2:0 has
// size 2 and does not. Headers get a bold name and no icon. The wrapper's row reference must be
// set before this is asked.
bool SidebarTree::is_category_header(const EntryWrapper& wrapper) {
  return wrapper.get_path().size() == 1 && dynamic_cast<SidebarExpandableEntry*>(wrapper.entry.get());
}

// Queries and cursor.

bool SidebarTree::is_selected(SidebarEntry& entry) {
  EntryWrapper* wrapper = get_wrapper(entry);
  return wrapper && get_selection()->is_selected(wrapper->get_path());
}

bool SidebarTree::is_any_selected() { return get_selection()->count_selected_rows() > 0; }

// Opens the ancestors and, when it has children, the row itself. Grafting relies on the latter to
// open a branch's root.
bool SidebarTree::expand_to_entry(SidebarEntry& entry) {
  EntryWrapper* wrapper = get_wrapper(entry);
  if (!wrapper) return false;
  expand_to_path(wrapper->get_path());
  return true;
}

void SidebarTree::expand_to_first_child(SidebarEntry& entry) {
  EntryWrapper* wrapper = get_wrapper(entry);
  if (!wrapper) return;
  // Follows the first child at each level: from a root at 1 with children 1:0 and 1:1, and 1:0:0
  // below the first, it ends at 1:0:0. A row without children is its own end.
  Gtk::TreeIter iter = iter_of(*wrapper);
  while (!iter->children().empty()) iter = iter->children().begin();
  expand_to_path(store_->get_path(iter));
}

void SidebarTree::toggle_branch_expansion(const Gtk::TreePath& path, bool expand_all) {
  if (row_expanded(path))
    collapse_row(path);
  else
    expand_row(path, expand_all);
}

bool SidebarTree::scroll_to_entry(SidebarEntry& entry) {
  EntryWrapper* wrapper = get_wrapper(entry);
  if (!wrapper) return false;
  gtk_tree_view_scroll_to_cell(gobj(), wrapper->get_path().gobj(), nullptr, false, 0, 0);
  return true;
}

// The row is made visible first, since a row inside a collapsed parent cannot take the cursor. It
// is selected before the cursor moves because on_cursor_changed reads the selection to find the
// entry. With `mask_signal` the cursor move is not reported as a choice of the user's.
bool SidebarTree::place_cursor(SidebarEntry& entry, bool mask_signal) {
  if (!expand_to_entry(entry)) return false;
  EntryWrapper* wrapper = get_wrapper(entry);
  get_selection()->select(wrapper->get_path());
  const int masked = mask_entry_selected_;
  if (mask_signal) ++mask_entry_selected_;
  set_cursor(wrapper->get_path());
  // Puts the saved value back, so a mask set by an outer caller stays in force.
  mask_entry_selected_ = masked;
  return scroll_to_entry(entry);
}

// One renderer draws the names of all rows, so this switches editing for the whole column. It has
// to be set again whenever the current row changes to one of another kind.
void SidebarTree::set_name_editable(bool editable) { name_renderer_->property_editable() = editable; }

void SidebarTree::enable_editing() {
  auto path = get_selected_path();
  if (!path) return;
  if (editing_disabled_ > 0) --editing_disabled_;
  if (editing_disabled_ == 0) {
    EntryWrapper* wrapper = get_wrapper_at_path(*path);
    set_name_editable(wrapper && dynamic_cast<SidebarRenameableEntry*>(wrapper->entry.get()) != nullptr);
  }
}

// Calls nest: the first takes the counter from 0 to 1 and turns editing off, further ones only
// count. After two calls, a single enable_editing still leaves editing off.
void SidebarTree::disable_editing() {
  if (editing_disabled_++ == 0) set_name_editable(false);
}

// The editable flag follows the current row even while reports are masked; only the signal is held
// back.
void SidebarTree::on_cursor_changed() {
  if (auto path = get_selected_path()) {
    EntryWrapper* wrapper = get_wrapper_at_path(*path);
    if (editing_disabled_ == 0 && wrapper)
      name_renderer_->property_editable() = dynamic_cast<SidebarRenameableEntry*>(wrapper->entry.get()) != nullptr;
    if (wrapper && mask_entry_selected_ == 0 && dynamic_cast<SidebarSelectableEntry*>(wrapper->entry.get())) {
      // Held by a shared pointer during the signal, because a handler may prune the entry and
      // destroy the wrapper with it.
      EntryPtr entry = wrapper->entry;
      entry_selected_.emit(entry);
    }
  }
  Gtk::TreeView::on_cursor_changed();
}

std::optional<SidebarTree::RowContent> SidebarTree::get_row_content(SidebarEntry& entry) {
  EntryWrapper* wrapper = get_wrapper(entry);
  if (!wrapper) return std::nullopt;
  const Gtk::TreeRow row = *iter_of(*wrapper);
  return RowContent{Glib::ustring(row[columns_.name]), Glib::ustring(row[columns_.tooltip]), row[columns_.icon],
                    row[columns_.closed_pixbuf], row[columns_.open_pixbuf], row[columns_.icon_visible]};
}

std::vector<SidebarTree::EntryPtr> SidebarTree::get_row_entries(SidebarEntry* parent) {
  std::vector<EntryPtr> entries;
  // Without a parent the top-level rows are listed, that is, the roots of the branches shown. A
  // parent that has no row gives an empty list.
  Gtk::TreeNodeChildren rows = store_->children();
  if (parent) {
    EntryWrapper* wrapper = get_wrapper(*parent);
    if (!wrapper) return entries;
    rows = iter_of(*wrapper)->children();
  }
  for (const auto& row : rows)
    if (EntryWrapper* wrapper = row[columns_.wrapper]) entries.push_back(wrapper->entry);
  return entries;
}

// Branches.

void SidebarTree::graft(const BranchPtr& branch, int position) {
  if (position < 0) {
    HLOG_CRITICAL("%s: assertion 'position >= 0' failed", G_STRFUNC);
    return;
  }
  TREE_ASSERT(branch && branches_.count(branch) == 0);
  // Registered before any row is made, because associate_branch reads the position from here.
  GraftedBranch& grafted = branches_[branch];
  grafted.position = position;
  // The rows are built before the signals are connected. A hidden branch gets none now;
  // on_show_branch builds them when it is shown.
  if (branch->get_show_branch()) {
    associate_branch(branch);
    if (branch->is_startup_expand_to_first_child()) expand_to_first_child(*branch->get_root());
    if (branch->is_startup_open_grouping()) expand_to_entry(*branch->get_root());
  }
  // The handlers live in the branch's own signals. A shared pointer in them would make the branch
  // keep itself alive, so they hold a weak one and do nothing once it has expired.
  std::weak_ptr<SidebarBranch> weak = branch;
  // Adapts a member function that takes the branch first to a signal that passes only its own
  // arguments.
  auto with_branch = [this, weak](auto handler) {
    return [this, weak, handler](auto&&... args) {
      if (BranchPtr b = weak.lock()) (this->*handler)(b, args...);
    };
  };
  grafted.connections += branch->signal_entry_added().connect(with_branch(&SidebarTree::on_branch_entry_added));
  grafted.connections +=
      branch->signal_entry_removed().connect([this](const EntryPtr& entry) { on_branch_entry_removed(entry); });
  grafted.connections += branch->signal_entry_moved().connect(with_branch(&SidebarTree::on_branch_entry_moved));
  grafted.connections += branch->signal_entry_reparented().connect(
      [this, weak](const EntryPtr& entry, const EntryPtr&) {
        if (BranchPtr b = weak.lock()) on_branch_entry_reparented(b, entry);
      });
  grafted.connections +=
      branch->signal_children_reordered().connect(with_branch(&SidebarTree::on_branch_children_reordered));
  grafted.connections += branch->signal_show_branch().connect(with_branch(&SidebarTree::on_show_branch));
  branch_added_.emit(branch);
}

void SidebarTree::prune(const BranchPtr& branch) {
  auto it = branches_.find(branch);
  TREE_ASSERT(it != branches_.end());
  // A hidden branch has no rows to take down. Its root's wrapper tells the two cases apart.
  if (has_wrapper(*branch->get_root())) disassociate_branch(*branch);
  branches_.erase(it);
  branch_removed_.emit(branch);
}

void SidebarTree::associate_branch(const BranchPtr& branch) {
  auto it = branches_.find(branch);
  TREE_ASSERT(it != branches_.end());
  const int position = it->second.position;
  Gtk::TreeIter row;
  for (const auto& top : store_->children()) {
    EntryWrapper* wrapper = top[columns_.wrapper];
    TREE_ASSERT(wrapper && wrapper->is_root);
    // Top-level rows stand in ascending position, and equal positions keep the order of insertion.
    // With roots at 0, 2, 2 and 5, a branch at 2 goes before the 5, after both existing ones. If
    // no root has a greater position, the row is appended.
    if (wrapper->root_position > position) {
      row = store_->insert(top);
      break;
    }
  }
  if (!row) row = store_->append();
  associate_entry(row, branch->get_root(), true, position);
  associate_children(*branch, *branch->get_root(), row);
}

// The branch already keeps its children in order, so appending them one after another gives the
// right rows. Each parent's row is filled before its children are visited.
void SidebarTree::associate_children(SidebarBranch& branch, SidebarEntry& parent, const Gtk::TreeIter& parent_row) {
  auto children = branch.get_children(parent);
  if (!children) return;
  for (const auto& child : *children) {
    Gtk::TreeIter row = store_->append(parent_row->children());
    associate_entry(row, child, false, 0);
    associate_children(branch, *child, row);
  }
}

SidebarTree::EntryWrapper& SidebarTree::associate_entry(const Gtk::TreeIter& row, const EntryPtr& entry,
                                                        bool is_root, int position) {
  TREE_ASSERT(!has_wrapper(*entry));
  auto owned = std::make_unique<EntryWrapper>();
  EntryWrapper& wrapper = *owned;
  wrapper.entry = entry;
  // Set before the row is filled, because load_entry_icons and the name's formatting ask for the
  // path to tell whether this is a header.
  wrapper.row = Gtk::TreeRowReference(store_, store_->get_path(row));
  wrapper.is_root = is_root;
  wrapper.root_position = position;
  entries_[entry.get()] = std::move(owned);

  (*row)[columns_.tooltip] = escaped(entry->get_sidebar_tooltip());
  (*row)[columns_.wrapper] = &wrapper;
  load_entry_icons(row);

  // The handlers capture the plain pointer: a shared one, stored in the entry's own signal, would
  // keep the entry alive for good. Each looks the wrapper up when it runs, and
  // disassociate_wrapper disconnects them before it drops the wrapper.
  SidebarEntry* e = entry.get();
  wrapper.connections += entry->signal_sidebar_tooltip_changed().connect(
      [this, e](const std::optional<std::string>& tooltip) {
        (*iter_of(wrapper_of(*e)))[columns_.tooltip] = escaped(tooltip);
      });
  wrapper.connections += entry->signal_sidebar_icon_changed().connect([this, e](const SidebarIcon& icon) {
    EntryWrapper& w = wrapper_of(*e);
    Gtk::TreeIter iter = iter_of(w);
    (*iter)[columns_.icon] = icon;
    (*iter)[columns_.icon_visible] = !is_category_header(w);
  });
  if (auto* page_entry = dynamic_cast<SidebarPageRepresentative*>(e)) {
    wrapper.connections += page_entry->signal_page_created().connect([this, e](Page& page) {
      // Keeps the entry alive while listeners run, even if one of them takes it out of the tree.
      EntryPtr held = wrapper_of(*e).entry;
      page_created_.emit(held, page);
    });
    wrapper.connections += page_entry->signal_destroying_page().connect([this, e](Page& page) {
      EntryPtr held = wrapper_of(*e).entry;
      destroying_page_.emit(held, page);
    });
  }
  if (auto* renameable = dynamic_cast<SidebarRenameableEntry*>(e))
    wrapper.connections += renameable->signal_sidebar_name_changed().connect([this, e](const std::string& name) {
      (*iter_of(wrapper_of(*e)))[columns_.name] = escaped(name);
    });
  if (auto* expandable = dynamic_cast<SidebarExpandableEntry*>(e))
    wrapper.connections += expandable->signal_sidebar_open_closed_icons_changed().connect(
        [this, e](const SidebarIcon& open, const SidebarIcon& closed) {
          EntryWrapper& w = wrapper_of(*e);
          Gtk::TreeIter iter = iter_of(w);
          (*iter)[columns_.open_pixbuf] = fetch_icon_pixbuf(open);
          (*iter)[columns_.closed_pixbuf] = fetch_icon_pixbuf(closed);
          (*iter)[columns_.icon_visible] = !is_category_header(w);
        });

  const std::string name = escaped(entry->get_sidebar_name());
  (*row)[columns_.name] = is_category_header(wrapper) ? "<b>" + name + "</b>" : name;
  // Called last, with the row complete and the handlers connected: an entry that creates its page
  // or changes its icon in `grafted` is followed like any other.
  entry->grafted(*this);
  return wrapper;
}

// Takes down the row with everything below it, deepest first, so each entry below gets its own
// `pruned` call. Child wrappers are collected before the recursion because erasing rows while
// walking them would invalidate the walk. The reference passed in is dead once this returns.
void SidebarTree::disassociate_wrapper(EntryWrapper& wrapper) {
  std::vector<EntryWrapper*> children;
  for (const auto& child : iter_of(wrapper)->children()) {
    EntryWrapper* child_wrapper = child[columns_.wrapper];
    TREE_ASSERT(child_wrapper);
    children.push_back(child_wrapper);
  }
  for (EntryWrapper* child : children) disassociate_wrapper(*child);

  // The wrapper dies at the end of this method, while the entry is still needed for `pruned` and
  // as the key to erase.
  EntryPtr entry = wrapper.entry;
  // The view moves its cursor off a removed row; that is no choice of the user's to report.
  ++mask_entry_selected_;
  store_->erase(iter_of(wrapper));
  --mask_entry_selected_;
  // The handlers are still connected here, so a page destroyed by `pruned` is relayed.
  entry->pruned(*this);
  wrapper.connections.clear();
  TREE_ASSERT(entries_.erase(entry.get()) == 1);
}

void SidebarTree::disassociate_wrapper_and_signal(EntryWrapper& wrapper) {
  // Asked before the removal, since afterwards the row is gone and the view may have moved the
  // selection elsewhere. The signal follows once the entry is fully out of the tree, so a handler
  // can select another one.
  const bool selected = get_selection()->is_selected(wrapper.get_path());
  EntryPtr entry = wrapper.entry;
  disassociate_wrapper(wrapper);
  if (selected) {
    TREE_ASSERT(dynamic_cast<SidebarSelectableEntry*>(entry.get()));
    selected_entry_removed_.emit(entry);
  }
}

void SidebarTree::disassociate_branch(SidebarBranch& branch) {
  EntryWrapper& root = wrapper_of(*branch.get_root());
  TREE_ASSERT(root.is_root);
  disassociate_wrapper_and_signal(root);
}

// Icons.

void SidebarTree::load_entry_icons(const Gtk::TreeIter& row) {
  EntryWrapper* wrapper = (*row)[columns_.wrapper];
  if (!wrapper) return;
  SidebarIcon icon = wrapper->entry->get_sidebar_icon();
  // Both start as the plain icon, and an expandable entry replaces each one it supplies. With only
  // an open icon given, the closed state keeps the plain one.
  SidebarIcon open = icon, closed = icon;
  if (auto* expandable = dynamic_cast<SidebarExpandableEntry*>(wrapper->entry.get())) {
    if (SidebarIcon i = expandable->get_sidebar_open_icon()) open = i;
    if (SidebarIcon i = expandable->get_sidebar_closed_icon()) closed = i;
  }
  (*row)[columns_.icon] = icon;
  (*row)[columns_.open_pixbuf] = fetch_icon_pixbuf(open);
  (*row)[columns_.closed_pixbuf] = fetch_icon_pixbuf(closed);
  (*row)[columns_.icon_visible] = !is_category_header(*wrapper);
}

void SidebarTree::load_branch_icons(const Gtk::TreeIter& row) {
  load_entry_icons(row);
  for (const auto& child : row->children()) load_branch_icons(child);
}

// Returns an empty pointer for no icon, for one the theme lacks and for one that fails to load.
// Results are kept under the icon's text form, so entries that share an icon share one pixbuf.
Glib::RefPtr<Gdk::Pixbuf> SidebarTree::fetch_icon_pixbuf(const SidebarIcon& icon) {
  if (!icon) return {};
  const std::string key = icon->to_string();
  if (auto hit = icon_cache_.find(key); hit != icon_cache_.end()) return hit->second;
  // The theme refuses its generic-fallback flag for icon descriptions: a themed icon gets the
  // generic names of its first name after its own ("folder-pictures", then "folder").
  GIcon* lookup = const_cast<GIcon*>(icon->gobj());
  GIcon* with_fallbacks = nullptr;
  if (G_IS_THEMED_ICON(lookup)) {
    const gchar* const* names = g_themed_icon_get_names(G_THEMED_ICON(lookup));
    if (names && names[0]) {
      // The icon's own names come first and win over the generic ones appended below. The -1 says
      // that the name list ends with a null.
      with_fallbacks = g_themed_icon_new_from_names(const_cast<char**>(names), -1);
      GIcon* generic = g_themed_icon_new_with_default_fallbacks(names[0]);
      for (const gchar* const* n = g_themed_icon_get_names(G_THEMED_ICON(generic)); *n; ++n)
        g_themed_icon_append_name(G_THEMED_ICON(with_fallbacks), *n);
      g_object_unref(generic);
      lookup = with_fallbacks;
    }
  }
  GtkIconInfo* info = gtk_icon_theme_lookup_by_gicon_for_scale(icon_theme_, lookup, ICON_SIZE, get_scale_factor(),
                                                               GtkIconLookupFlags(0));
  if (with_fallbacks) g_object_unref(with_fallbacks);
  // A missing icon is remembered too: each event and tag would look it up through the whole theme.
  Glib::RefPtr<Gdk::Pixbuf>& cached = icon_cache_[key];
  // The entry just made in the cache is still empty, and that is what later requests will find.
  if (!info) return cached;
  GError* error = nullptr;
  GdkPixbuf* pixbuf = gtk_icon_info_load_icon(info, &error);
  g_object_unref(info);
  if (!pixbuf) {
    HLOG_WARNING("Unable to load icon %s: %s", key.c_str(), error ? error->message : "");
    if (error) g_error_free(error);
    return cached;
  }
  // The wrapper takes over the reference that loading returned, so nothing is released here.
  cached = Glib::wrap(pixbuf);
  return cached;
}

void SidebarTree::on_theme_change() {
  // Cleared before the reload, which would otherwise find the old theme's pixbufs and its
  // remembered misses again.
  icon_cache_.clear();
  for (const auto& row : store_->children()) load_branch_icons(row);
}

// Branch handlers.

void SidebarTree::on_branch_entry_added(const BranchPtr& branch, const EntryPtr& entry) {
  EntryPtr parent = branch->get_parent(*entry);
  TREE_ASSERT(parent);
  // The parent must have a row, or wrapper_of ends the program. For a branch that hides when
  // empty, graft shows it first, so the root's row exists by now.
  Gtk::TreeIter parent_row = iter_of(wrapper_of(*parent));
  Gtk::TreeIter row;
  // Only the next sibling is needed to place the row. Other siblings already stand in order, so
  // inserting before it, or at the end when there is none, matches the branch.
  if (EntryPtr next = branch->get_next_sibling(*entry))
    row = store_->insert(iter_of(wrapper_of(*next)));
  else
    row = store_->append(parent_row->children());
  associate_entry(row, entry, false, 0);
  associate_children(*branch, *entry, row);
  if (branch->is_auto_open_on_new_child()) expand_to_entry(*entry);
}

void SidebarTree::on_branch_entry_removed(const EntryPtr& entry) {
  // A prune reports the deepest entries first, so the rows below this one are normally gone
  // already.
  EntryWrapper& wrapper = wrapper_of(*entry);
  TREE_ASSERT(!wrapper.is_root);
  disassociate_wrapper_and_signal(wrapper);
}

void SidebarTree::on_branch_entry_moved(const BranchPtr& branch, const EntryPtr& entry) {
  EntryWrapper& wrapper = wrapper_of(*entry);
  TREE_ASSERT(!wrapper.is_root);
  Gtk::TreeIter row = iter_of(wrapper);
  // Moving after the previous sibling restores the order; a null position means the start of the
  // level. If the entry is now second, it goes behind the first; if it is now first, the null case
  // applies.
  if (EntryPtr previous = branch->get_previous_sibling(*entry))
    gtk_tree_store_move_after(store_->gobj(), row.gobj(), iter_of(wrapper_of(*previous)).gobj());
  else
    gtk_tree_store_move_after(store_->gobj(), row.gobj(), nullptr);
}

void SidebarTree::on_branch_entry_reparented(const BranchPtr& branch, const EntryPtr& entry) {
  EntryWrapper& wrapper = wrapper_of(*entry);
  TREE_ASSERT(!wrapper.is_root);
  Gtk::TreePath cursor;
  Gtk::TreeViewColumn* column = nullptr;
  get_cursor(cursor, column);
  // Compared before the erase: afterwards the wrapper's row reference is invalid and the view may
  // have moved its cursor.
  const bool was_current = !cursor.empty() && cursor == wrapper.get_path();
  ++mask_entry_selected_;
  // The store's move functions work only within one level, so a change of parent takes a new row.
  // The mask keeps the view's cursor jump from being reported.
  store_->erase(iter_of(wrapper));
  --mask_entry_selected_;

  EntryPtr parent = branch->get_parent(*entry);
  TREE_ASSERT(parent);
  Gtk::TreeIter parent_row = iter_of(wrapper_of(*parent));
  Gtk::TreeIter row;
  if (EntryPtr previous = branch->get_previous_sibling(*entry))
    row = store_->insert_after(iter_of(wrapper_of(*previous)));
  else
    row = store_->prepend(parent_row->children());
  // The entry keeps its wrapper and handlers on its new row; it is not grafted again.
  wrapper.row = Gtk::TreeRowReference(store_, store_->get_path(row));
  (*row)[columns_.name] = escaped(entry->get_sidebar_name());
  (*row)[columns_.tooltip] = escaped(entry->get_sidebar_tooltip());
  (*row)[columns_.wrapper] = &wrapper;
  load_entry_icons(row);
  if (was_current) {
    // The row was current before, so its new place is opened and the cursor returns to it, this
    // time with the selection reported.
    expand_to_entry(*entry);
    place_cursor(*entry, false);
  }
}

void SidebarTree::on_branch_children_reordered(const BranchPtr& branch, const EntryPtr& entry) {
  auto children = branch->get_children(*entry);
  if (!children) return;
  // One reorder of the level, none when it already stands in the branch's order: a move per row
  // announces the whole level each time, which made sorting a level of a thousand events quadratic.
  Gtk::TreeIter parent = iter_of(wrapper_of(*entry));
  // Maps each wrapper to the index its row has now. The size is read before the insertion, which
  // numbers the rows 0, 1, 2 and so on.
  std::unordered_map<const EntryWrapper*, int> position;
  for (const auto& row : parent->children()) {
    const EntryWrapper* wrapper = row[columns_.wrapper];
    position.emplace(wrapper, static_cast<int>(position.size()));
  }
  // Holds, for each new place, the index the row has now, the form the store expects. Rows A, B, C
  // with the branch's order C, A, B give 2, 0, 1. The first value already differs from its place,
  // which sets `moved`.
  std::vector<int> order;
  order.reserve(children->size());
  bool moved = false;
  for (const auto& child : *children) {
    auto found = position.find(&wrapper_of(*child));
    if (found == position.end()) break;
    moved |= found->second != static_cast<int>(order.size());
    order.push_back(found->second);
  }
  // The store's reorder needs exactly one index per row. If rows and children do not match one to
  // one, the loop below is used instead.
  if (order.size() == position.size() && order.size() == children->size()) {
    if (moved) gtk_tree_store_reorder(store_->gobj(), parent.gobj(), order.data());
    return;
  }
  // Sends each child to the end of the level in turn, so the last pass leaves them in the branch's
  // order: A, B, C sorted to C, A, B goes through A, B, C and B, C, A to C, A, B.
  for (const auto& child : *children)
    gtk_tree_store_move_before(store_->gobj(), iter_of(wrapper_of(*child)).gobj(), nullptr);
}

void SidebarTree::on_show_branch(const BranchPtr& branch, bool shown) {
  // Hiding removes the rows and wrappers and calls `pruned` on the entries, which for a simple
  // page entry destroys its page. Showing builds it all again from the branch. Listeners hear of
  // either after the rows are done.
  if (shown)
    associate_branch(branch);
  else
    disassociate_branch(*branch);
  branch_shown_.emit(branch, shown);
}

// Renaming in place.

bool SidebarTree::can_rename_path(const Gtk::TreePath& path) {
  // Besides answering, this selects the row when it can be renamed. on_editing_done relies on
  // that, since it finds the entry to rename through the selection.
  if (editing_disabled_ > 0) return false;
  EntryWrapper* wrapper = get_wrapper_at_path(path);
  if (!wrapper || !dynamic_cast<SidebarRenameableEntry*>(wrapper->entry.get())) return false;
  get_selection()->select(path);
  return true;
}

bool SidebarTree::rename_in_place() {
  Gtk::TreePath path;
  Gtk::TreeViewColumn* column = nullptr;
  get_cursor(path, column);
  if (path.empty() || !can_rename_path(path)) return false;
  // Needed even for a renameable row, because a second click on it turns the flag off. The cursor
  // call below starts the edit only if the renderer is editable, and it is masked because the row
  // is current already.
  set_name_editable(true);
  ++mask_entry_selected_;
  set_cursor(path, *get_column(0), *name_renderer_, true);
  --mask_entry_selected_;
  return true;
}

bool SidebarTree::rename_entry_in_place(SidebarEntry& entry) {
  if (!expand_to_entry(entry)) return false;
  // Masked, so starting a rename does not make listeners switch to the entry.
  if (!place_cursor(entry, true)) return false;
  return rename_in_place();
}

void SidebarTree::on_editing_started(GtkCellEditable* editable) {
  if (!GTK_IS_ENTRY(editable)) return;
  // One edit is tracked at a time: a leftover one is released before its pointer and handler ids
  // are overwritten.
  end_edit();
  // The extra reference keeps the widget valid until end_edit, which disconnects the handlers and
  // releases it.
  editing_entry_ = GTK_ENTRY(g_object_ref(editable));
  editing_done_id_ = g_signal_connect_swapped(editable, "editing-done", G_CALLBACK(+[](SidebarTree* self) {
                                                self->on_editing_done();
                                              }),
                                              this);
  // Losing the focus ends the edit through the renderer; the tree lets the event go on.
  editing_focus_out_id_ = g_signal_connect(editable, "focus-out-event",
                                           G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) { return FALSE; }), nullptr);
  g_object_set(editable, "editable", TRUE, nullptr);
}

void SidebarTree::end_edit() {
  // May be called with no edit under way; the destructor and the start of a new edit do so.
  if (!editing_entry_) return;
  g_object_set(editing_entry_, "editable", FALSE, nullptr);
  g_signal_handler_disconnect(editing_entry_, editing_done_id_);
  g_signal_handler_disconnect(editing_entry_, editing_focus_out_id_);
  g_object_unref(editing_entry_);
  editing_entry_ = nullptr;
}

// The renderer reports Escape from its own "editing-done" handler, which runs before the tree's: the
// tree's is gone by then, so a cancelled edit never renames.
void SidebarTree::on_editing_canceled() { end_edit(); }

void SidebarTree::on_editing_done() {
  // Empty when the edit has already been ended, in which case there is nothing to rename.
  if (!editing_entry_) return;
  // Validating the text is the entry's business: it gets what was typed.
  const std::string text = gtk_entry_get_text(editing_entry_);
  // The handlers go first: the rename may rebuild the row and the edit with it.
  end_edit();
  // The edited row is the selected one. If it has lost the selection or its row by now, the typed
  // text is dropped.
  auto path = get_selected_path();
  if (!path) return;
  EntryWrapper* wrapper = get_wrapper_at_path(*path);
  if (!wrapper) return;
  // The rename may remove the entry from the tree, and the wrapper's pointer with it.
  EntryPtr entry = wrapper->entry;
  if (auto* renameable = dynamic_cast<SidebarRenameableEntry*>(entry.get())) renameable->rename(text);
}

// Keys and buttons.

bool SidebarTree::is_keypress_interpreted(const GdkEventKey* event) {
  // Names the keys that on_key_press_event handles itself, so the two lists have to change
  // together. An unknown key value has no name and is not among them.
  const char* name = gdk_keyval_name(event->keyval);
  if (!name) return false;
  const std::string key = name;
  return key == "F2" || key == "Delete" || key == "Return" || key == "KP_Enter";
}

bool SidebarTree::destroy_path(const Gtk::TreePath& path) {
  EntryWrapper* wrapper = get_wrapper_at_path(path);
  if (!wrapper) return false;
  // Destroying the source may prune this very entry; the shared pointer lets the call finish.
  EntryPtr entry = wrapper->entry;
  auto* destroyable = dynamic_cast<SidebarDestroyableEntry*>(entry.get());
  if (!destroyable) return false;
  destroyable->destroy_source();
  return true;
}

// Return is used up even when there is no cursor. F2 and Delete report whether they did anything,
// so an unused one can go on to other handlers.
bool SidebarTree::on_key_press_event(GdkEventKey* event) {
  const char* name = gdk_keyval_name(event->keyval);
  const std::string key = name ? name : "";
  if (key == "Return" || key == "KP_Enter") {
    Gtk::TreePath path;
    Gtk::TreeViewColumn* column = nullptr;
    get_cursor(path, column);
    if (!path.empty()) toggle_branch_expansion(path, false);
    return true;
  }
  if (key == "F2") return rename_in_place();
  if (key == "Delete") {
    Gtk::TreePath path;
    Gtk::TreeViewColumn* column = nullptr;
    get_cursor(path, column);
    return !path.empty() && destroy_path(path);
  }
  return Gtk::TreeView::on_key_press_event(event);
}

bool SidebarTree::on_button_press_event(GdkEventButton* event) {
  Gtk::TreePath path;
  Gtk::TreeViewColumn* column = nullptr;
  int cell_x = 0, cell_y = 0;
  const bool on_row = get_path_at_pos(static_cast<int>(event->x), static_cast<int>(event->y), path, column, cell_x, cell_y);
  if (!on_row) {
    if (event->button == 3) {
      // A double click sends further events for the same button; the type check opens the menu on
      // plain presses only.
      if (event->type == GDK_BUTTON_PRESS) popup_default_context_menu(event);
      return Gtk::TreeView::on_button_press_event(event);
    }
    // Other clicks on empty space stop here, so they do not reach the view's own handling and
    // leave the selection alone.
    return true;
  }
  if (event->button == 3) {
    if (event->type == GDK_BUTTON_PRESS) popup_context_menu(path, event);
    return Gtk::TreeView::on_button_press_event(event);
  }
  if (event->button == 1 && event->type == GDK_2BUTTON_PRESS) {
    // A double click opens or closes the row. For a renameable row the view's own handler is then
    // skipped, and can_rename_path has selected the row.
    toggle_branch_expansion(path, false);
    if (can_rename_path(path)) return false;
    return Gtk::TreeView::on_button_press_event(event);
  }
  if (event->button == 1 && event->type == GDK_BUTTON_PRESS) {
    // A click on the row clicked last never starts an edit: it only selects.
    if (last_pressed_.is_valid() && last_pressed_.get_path() == path) {
      // A click on a different row sets the flag according to that row's entry, here or in
      // on_cursor_changed.
      set_name_editable(false);
    } else {
      EntryWrapper* wrapper = get_wrapper_at_path(path);
      if (wrapper && editing_disabled_ == 0 && dynamic_cast<SidebarRenameableEntry*>(wrapper->entry.get()))
        set_name_editable(true);
      // A row reference rather than a path: it follows the row when others move, and it becomes
      // invalid when the row goes, so a click on whatever takes its place counts as a first click.
      last_pressed_ = Gtk::TreeRowReference(store_, path);
    }
  }
  return Gtk::TreeView::on_button_press_event(event);
}

// Menus.

namespace {

void popup_menu(Gtk::Menu& menu, GdkEventButton* event) {
  if (!menu.get_attach_widget() && !gtk_menu_get_attach_widget(menu.gobj())) menu.show_all();
  // With a null event, as from the keyboard, the toolkit uses the event being handled at the
  // moment.
  gtk_menu_popup_at_pointer(menu.gobj(), reinterpret_cast<GdkEvent*>(event));
}

}  // namespace

void SidebarTree::popup_default_context_menu(GdkEventButton* event) {
  if (Gtk::Menu* menu = get_default_context_menu()) popup_menu(*menu, event);
}

bool SidebarTree::popup_context_menu(const Gtk::TreePath& path, GdkEventButton* event) {
  EntryWrapper* wrapper = get_wrapper_at_path(path);
  if (!wrapper) return false;
  // Held throughout, because the selection signal below runs listeners that may change the tree.
  EntryPtr entry = wrapper->entry;
  auto* contextable = dynamic_cast<SidebarContextable*>(entry.get());
  if (!contextable) return false;
  // The window switches to the entry's page before the page's menu is asked for.
  if (dynamic_cast<SidebarSelectableEntry*>(entry.get())) entry_selected_.emit(entry);
  Gtk::Menu* menu = contextable->get_sidebar_context_menu(event);
  if (!menu) return false;
  popup_menu(*menu, event);
  return true;
}

bool SidebarTree::on_context_menu_keypress() {
  auto path = get_selected_path();
  if (!path) return false;
  // The selected row may be scrolled out of sight; it is brought back before its menu opens.
  gtk_tree_view_scroll_to_cell(gobj(), path->gobj(), nullptr, false, 0, 0);
  return popup_context_menu(*path, nullptr);
}

// Drag and drop.

bool SidebarTree::on_drag_motion(const Glib::RefPtr<Gdk::DragContext>& context, int x, int y, guint time) {
  // The view's own handling runs first and sets a target row and a status of its own, which the
  // lines below replace.
  Gtk::TreeView::on_drag_motion(context, x, y, time);
  Gtk::TreePath path;
  Gtk::TreeViewDropPosition position;
  const bool found = Halcyra::dest_row_at_pos(*this, x, y, path, position);
  if (found) {
    // Drops land on rows, never between them.
    if (position == Gtk::TREE_VIEW_DROP_BEFORE)
      position = Gtk::TREE_VIEW_DROP_INTO_OR_BEFORE;
    else if (position == Gtk::TREE_VIEW_DROP_AFTER)
      position = Gtk::TREE_VIEW_DROP_INTO_OR_AFTER;
    set_drag_dest_row(path, position);
  } else {
    unset_drag_dest_row();
  }
  context->drag_status(context->get_suggested_action(), time);
  // False over empty space tells the toolkit that this is no place to drop.
  return found;
}

void SidebarTree::on_drag_data_get(const Glib::RefPtr<Gdk::DragContext>&, Gtk::SelectionData& data, guint,
                                   guint) {
  SidebarInternalDragSourceEntry* source = nullptr;
  // A recorded row that cannot be selected supplies the data itself. Otherwise, or if it is no
  // drag source, the selected row does. If neither is a source, the data stays unset.
  if (internal_drag_source_entry_ && !dynamic_cast<SidebarSelectableEntry*>(internal_drag_source_entry_.get()))
    source = dynamic_cast<SidebarInternalDragSourceEntry*>(internal_drag_source_entry_.get());
  if (!source)
    if (auto path = get_selected_path())
      if (EntryWrapper* wrapper = get_wrapper_at_path(*path))
        source = dynamic_cast<SidebarInternalDragSourceEntry*>(wrapper->entry.get());
  if (source) source->prepare_selection_data(data);
}

void SidebarTree::on_drag_data_received(const Glib::RefPtr<Gdk::DragContext>& context, int x, int y,
                                        const Gtk::SelectionData& data, guint info, guint time) {
  // The toolkit knows a source widget only for drags that began in this program.
  const bool from_outside = Gtk::Widget::drag_get_source_widget(context) == nullptr;
  Gtk::TreePath path;
  Gtk::TreeViewDropPosition position;
  if (!Halcyra::dest_row_at_pos(*this, x, y, path, position)) {
    if (from_outside) {
      // The handler gets the drag context and has to finish the drag; the tree does so only for
      // drags from inside. A null entry means the drop missed the rows.
      if (external_drop_handler_) external_drop_handler_(context, nullptr, data, info, time);
    } else {
      context->drag_finish(false, false, time);
    }
    return;
  }
  EntryWrapper* wrapper = get_wrapper_at_path(path);
  EntryPtr entry = wrapper ? wrapper->entry : nullptr;
  if (from_outside) {
    if (external_drop_handler_) external_drop_handler_(context, entry.get(), data, info, time);
    return;
  }
  // The second argument is false because a drop never asks the source to delete what was dragged.
  context->drag_finish(deliver_internal_drop(entry.get(), data), false, time);
}

bool SidebarTree::deliver_internal_drop(SidebarEntry* entry, const Gtk::SelectionData& data) {
  // A null entry gives a null target here, so a drop on a row without a wrapper is refused like
  // one on an entry that takes none.
  auto* target = dynamic_cast<SidebarInternalDropTargetEntry*>(entry);
  if (!target) return false;
  if (data.get_data_type() == "lumbra/tag-path") return target->internal_drop_received_arbitrary(data);
  const guint8* bytes = data.get_data();
  const int length = data.get_length();
  MediaSourceList media;
  // The length is negative when the selection holds no data, so it is checked before the
  // conversion to an unsigned size. Nothing decoded leaves the list empty, and the drop is refused
  // without asking the entry.
  if (bytes && length > 0) media = unserialize_media_sources(std::span<const uint8_t>(bytes, size_t(length)));
  return !media.empty() && target->internal_drop_received(media);
}
