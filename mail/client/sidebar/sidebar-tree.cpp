/*
 * Mirrors grafted branches into a tree store, one row per shown entry, with a branch's root at the
 * top level. Grafting records the branch's position, builds its rows depth first and connects to
 * its signals; from then on branch signals insert, move or erase rows, and entry signals rewrite
 * single cells. The entry map leads from an entry to its wrapper, and the wrapper's row reference
 * to the current row, so store and map have to change together. Expanding and collapsing pass
 * through one gate, which the tree's own operations open by setting a flag before they call the
 * view.
 */
#include "mail/client/sidebar/sidebar-tree.h"

#include <glibmm/markup.h>

#include <climits>
#include <utility>

#include "common/log.h"
#include "mail/client/sidebar/sidebar-grouping.h"

namespace Sidebar {

namespace {
// Reports a broken invariant, with the text naming the check that failed. Callers use the checked
// value straight afterwards without a second test, so they count on a fatal log not returning.
void require(bool condition, const char* text) {
  if (!condition) HLOG_FATAL("%s", text);
}

// An empty or invalid text escapes to the empty text.
std::string escape(const std::string& text) {
  // The length is passed along, so a NUL byte inside the text makes it invalid as well. Invalid
  // text must not reach the markup columns, so the cell is left blank instead.
  if (text.empty() || !g_utf8_validate(text.c_str(), gssize(text.size()), nullptr)) return {};
  return Glib::Markup::escape_text(text);
}
}  // namespace

// Looks the row up afresh from reference to path to iterator, so the result is right even after
// rows before it came or went. Asking after the row was erased is fatal; get_path gives an empty
// path in that case.
Gtk::TreeIter TreeEntryWrapper::get_iter() const {
  require(row.is_valid(), "valid");
  return store_->get_iter(row.get_path());
}

// One record serves all trees, built at the first call. The store is created from it and cells are
// read through it, so the indexes agree: name 0, tooltip 1, wrapper 2, icon 3, count 4.
const Tree::Columns& Tree::columns() {
  static const Columns instance;
  return instance;
}

Tree::Tree(const std::vector<Gtk::TargetEntry>& targets, Gdk::DragAction actions, ExternalDropHandler drop_handler,
           Glib::RefPtr<Gtk::IconTheme> icon_theme)
    : store_(Gtk::TreeStore::create(columns())), icon_theme_(std::move(icon_theme)),
      drop_handler_(std::move(drop_handler)) {
  set_model(store_);
  get_style_context()->add_class("sidebar");

  text_column_.set_expand(true);
  text_column_.pack_start(icon_renderer_, false);
  icon_renderer_.property_follow_state() = true;
  text_column_.add_attribute(icon_renderer_.property_icon_name(), columns().icon);
  // One renderer draws the icons of all rows, so its visibility has to be set both ways for each
  // row: hidden for a header, shown again for the next ordinary row. A row without a wrapper
  // counts as ordinary.
  text_column_.set_cell_data_func(icon_renderer_, [](Gtk::CellRenderer* renderer, const Gtk::TreeIter& iter) {
    WrapperPtr wrapper = (*iter)[columns().wrapper];
    renderer->set_visible(!(wrapper && dynamic_cast<Header*>(wrapper->entry.get())));
  });
  text_column_.pack_start(label_renderer_, true);
  label_renderer_.property_ellipsize() = Pango::ELLIPSIZE_END;
  text_column_.add_attribute(label_renderer_.property_markup(), columns().name);
  connections_ += label_renderer_.signal_editing_started().connect(sigc::mem_fun(*this, &Tree::on_editing_started));
  // Connected to run before the toolkit's default handler.
  connections_ += signal_popup_menu().connect(sigc::mem_fun(*this, &Tree::on_popup_menu), false);
  connections_ += label_renderer_.signal_editing_canceled().connect(sigc::mem_fun(*this, &Tree::on_editing_canceled));
  append_column(text_column_);

  count_column_.pack_start(count_renderer_, false);
  count_column_.add_attribute(count_renderer_.property_counter(), columns().count);
  append_column(count_column_);

  set_headers_visible(false);
  set_enable_search(false);
  set_search_column(-1);
  set_show_expanders(true);
  set_reorderable(false);
  set_enable_tree_lines(false);
  set_grid_lines(Gtk::TREE_VIEW_GRID_LINES_NONE);
  // The 1 is the index of the tooltip column, which must stay the second one added to the record.
  // The view reads it as markup, which is why set_tooltip escapes its text.
  set_tooltip_column(1);

  auto selection = get_selection();
  selection->set_mode(Gtk::SELECTION_BROWSE);
  // Asked by the selection before a row changes state. A row whose entry is not selectable may
  // hold the cursor but is refused here, and later code relies on it: a selected row's entry is
  // taken to be a SelectableEntry.
  selection->set_select_function([this](const Glib::RefPtr<Gtk::TreeModel>&, const Gtk::TreePath& path, bool) {
    auto iter = store_->get_iter(path);
    if (!iter) return false;
    WrapperPtr wrapper = (*iter)[columns().wrapper];
    return wrapper && dynamic_cast<SelectableEntry*>(wrapper->entry.get()) != nullptr;
  });

  // Without targets of its own the tree takes the overload that lets the toolkit supply the row
  // target.
  if (!targets.empty()) enable_model_drag_dest(targets, actions);
  else enable_model_drag_dest(actions);
}

// Entries and branches are shared and may outlive the tree, while their handlers hold a pointer to
// it, so the handlers go first. Wrappers may be held elsewhere too, so their connections are
// cleared one by one rather than left to the map's end. The entries are not told that they were
// pruned.
Tree::~Tree() {
  connections_.clear();
  edit_connections_.clear();
  branch_connections_.clear();
  for (auto& [entry, wrapper] : entry_map_) wrapper->connections.clear();
}

// A null or unknown entry gives null and a warning. Where a missing row is an ordinary case,
// has_wrapper asks without logging.
Tree::WrapperPtr Tree::get_wrapper(const EntryPtr& entry) const {
  auto found = entry ? entry_map_.find(entry.get()) : entry_map_.end();
  if (found == entry_map_.end()) {
    HLOG_WARNING("Entry %s not found in sidebar", entry ? entry->to_string().c_str() : "(null)");
    return nullptr;
  }
  return found->second;
}

// An invalid iterator and a row whose wrapper cell is still empty both give null and a message.
Tree::WrapperPtr Tree::get_wrapper_at_iter(const Gtk::TreeIter& iter) const {
  WrapperPtr wrapper;
  if (iter) wrapper = (*iter)[columns().wrapper];
  if (!wrapper)
    HLOG_MESSAGE("No entry found in sidebar at %s", iter ? store_->get_path(iter).to_string().c_str() : "(none)");
  return wrapper;
}

Tree::WrapperPtr Tree::get_wrapper_at_path(const Gtk::TreePath& path) const {
  auto iter = path.empty() ? Gtk::TreeIter() : store_->get_iter(path);
  if (!iter) {
    HLOG_MESSAGE("No entry found in sidebar at %s", path.to_string().c_str());
    return nullptr;
  }
  return get_wrapper_at_iter(iter);
}

// Escapes first and adds the bold tags afterwards; the other way round the tags themselves would
// be escaped and shown as text. The ampersand in R&D is escaped whether or not the entry is
// emphasized.
std::string Tree::name_markup(const Entry& entry) const {
  std::string name = escape(entry.get_sidebar_name());
  if (auto* emphasizable = dynamic_cast<const EmphasizableEntry*>(&entry); emphasizable && emphasizable->is_emphasized())
    name = "<b>" + name + "</b>";
  return name;
}

// Through the C interface: gtkmm cannot store a null string, and a null is what shows nothing.
namespace {

// A store write announces the row as changed even when it keeps its value, and the view draws the
// row again for it: the engine tells of every refresh of a folder's counts, most of which change
// nothing, so a busy folder's row was drawn again many times a second.
void set_text(GtkTreeStore* store, const Gtk::TreeIter& iter, int column, const char* text) {
  auto* raw = const_cast<GtkTreeIter*>(iter.get_gobject_if_not_end());
  gchar* held = nullptr;
  // The call hands out a copy of the string, or null, which has to be freed here.
  gtk_tree_model_get(GTK_TREE_MODEL(store), raw, column, &held, -1);
  // This comparison accepts nulls: null equals null but differs from the empty text, so going from
  // no tooltip to an empty one is still written.
  const bool same = g_strcmp0(held, text) == 0;
  g_free(held);
  if (!same) gtk_tree_store_set(store, raw, column, text, -1);
}

// The same rule for typed columns: the cell is copied out and compared, so a count of 12 written
// over 12 announces no change.
template <class T>
void set_cell(const Gtk::TreeIter& iter, const Gtk::TreeModelColumn<T>& column, const T& value) {
  if (T((*iter)[column]) != value) (*iter)[column] = value;
}

}  // namespace

// No tooltip is stored as null, while a tooltip that is present but empty or invalid is stored as
// the empty text.
void Tree::set_tooltip(const Gtk::TreeIter& iter, const std::optional<std::string>& tooltip) {
  std::string text = tooltip ? escape(*tooltip) : std::string();
  set_text(store_->gobj(), iter, columns().tooltip.index(), tooltip ? text.c_str() : nullptr);
}

void Tree::set_icon(const Gtk::TreeIter& iter, const std::optional<std::string>& icon) {
  set_text(store_->gobj(), iter, columns().icon.index(), icon ? icon->c_str() : nullptr);
}

// An entry can have one row at a time, so a second one is fatal. The map is keyed by the raw
// pointer, which stays valid because the stored wrapper shares ownership of the entry. The grafted
// call comes last: by then the row is filled and the handlers are connected, so whatever the entry
// announces from there reaches its row.
void Tree::associate_wrapper(const Gtk::TreeIter& iter, const WrapperPtr& wrapper) {
  const Entry& entry = *wrapper->entry;
  require(!entry_map_.count(&entry), "!entry_map.has_key(entry)");
  entry_map_.emplace(&entry, wrapper);
  fill_row(iter, wrapper);
  connect_entry(wrapper);
  wrapper->entry->grafted(*this);
}

// Writes all five columns, for a new row as well as for one rebuilt under another parent. Name and
// tooltip go in before the wrapper, so for a moment the row has an empty wrapper cell; the
// selection and icon functions allow for that.
void Tree::fill_row(const Gtk::TreeIter& iter, const WrapperPtr& wrapper) {
  const Entry& entry = *wrapper->entry;
  auto row = *iter;
  row[columns().name] = name_markup(entry);
  set_tooltip(iter, entry.get_sidebar_tooltip());
  row[columns().wrapper] = wrapper;
  row[columns().count] = entry.get_count();
  set_icon(iter, entry.get_sidebar_icon());
}

// Unlike get_wrapper, a missing row is fatal here, and the check text tells which caller's
// assumption failed.
Gtk::TreeIter Tree::row_of(const EntryPtr& entry, const char* check) const {
  auto found = entry_map_.find(entry.get());
  require(found != entry_map_.end(), check);
  return found->second->get_iter();
}

// Branch signals come after the branch holds the entry in its place.
Gtk::TreeIter Tree::parent_row(const Branch& branch, const EntryPtr& entry) const {
  // The branch already has the entry in its new place, so this is the new parent. A branch's root
  // has no parent and must not be passed in.
  auto parent = branch.get_parent(entry);
  require(parent != nullptr, "parent != null");
  return row_of(parent, "parent_wrapper != null");
}

// The handlers hold the raw entry, since a shared pointer kept in the entry's own signal would
// keep the entry alive. They look the wrapper up at each call, so they write to whatever row the
// entry has by then.
void Tree::connect_entry(const WrapperPtr& wrapper) {
  Entry* entry = wrapper->entry.get();
  // Ignores the signal's arguments and reads the entry instead, so one handler serves both the
  // name and the emphasis signal, which feed the same cell.
  auto rename = [this, entry](auto&&...) {
    auto found = entry_map_.find(entry);
    require(found != entry_map_.end(), "wrapper != null");
    set_cell(found->second->get_iter(), columns().name, Glib::ustring(name_markup(*entry)));
  };
  wrapper->connections += entry->signal_sidebar_name_changed().connect(rename);
  wrapper->connections += entry->signal_sidebar_tooltip_changed().connect(
      [this, entry](const std::optional<std::string>& tooltip) {
        auto found = entry_map_.find(entry);
        if (found != entry_map_.end()) set_tooltip(found->second->get_iter(), tooltip);
      });
  // The number passed along is ignored in favour of the entry's own count. The icon is read again
  // too, so an icon that depends on the count follows it without a signal of its own.
  wrapper->connections += entry->signal_sidebar_count_changed().connect([this, entry](int) {
    auto found = entry_map_.find(entry);
    if (found == entry_map_.end()) return;
    auto iter = found->second->get_iter();
    set_icon(iter, entry->get_sidebar_icon());
    set_cell(iter, columns().count, entry->get_count());
  });
  if (auto* emphasizable = dynamic_cast<EmphasizableEntry*>(entry))
    wrapper->connections += emphasizable->signal_is_emphasized_changed().connect(rename);
}

void Tree::associate_entry(const Gtk::TreeIter& iter, const EntryPtr& entry) {
  associate_wrapper(iter, std::make_shared<TreeEntryWrapper>(store_, entry, store_->get_path(iter)));
}

// Recurses depth first, giving a child its row before the child's own children are appended below
// it. A leaf has no child list, which ends the descent.
void Tree::associate_children(const Branch& branch, const EntryPtr& parent, const Gtk::TreeIter& parent_iter) {
  auto children = branch.get_children(parent);
  if (!children) return;
  for (const auto& child : *children) {
    auto iter = store_->append(parent_iter->children());
    associate_entry(iter, child);
    associate_children(branch, child, iter);
  }
}

// The position is read from the branch map, so a branch must be recorded there before its rows are
// made.
void Tree::associate_branch(const BranchPtr& branch) {
  auto found = branches_.find(branch);
  require(found != branches_.end(), "branches.has_key(branch)");
  const int position = found->second;
  Gtk::TreeIter iter;
  for (auto& row : store_->children()) {
    auto root = std::dynamic_pointer_cast<TreeRootWrapper>(WrapperPtr(row[columns().wrapper]));
    require(root != nullptr, "root_wrapper != null");
    // The new root goes before the first root with a strictly greater position, so equal positions
    // keep the order of insertion: with roots at 1, 2 and 3, another 1 lands between 1 and 2. The
    // loop ends at once, as the store has just changed under it.
    if (root->position > position) {
      iter = store_->insert(row);
      break;
    }
  }
  if (!iter) iter = store_->append();
  associate_wrapper(iter, std::make_shared<TreeRootWrapper>(store_, branch->get_root(), store_->get_path(iter), position));
  associate_children(*branch, branch->get_root(), iter);
}

// Takes the wrapper by value: callers pass the map's own element, which the erase at the end
// destroys, and a reference would dangle. Children are removed before their parent, so each still
// has a row when its turn comes.
void Tree::disassociate_wrapper(WrapperPtr wrapper) {
  std::vector<WrapperPtr> children;
  auto iter = wrapper->get_iter();
  // The children are gathered first because erasing rows while walking them would upset the walk.
  for (auto& child : iter->children()) {
    WrapperPtr child_wrapper = child[columns().wrapper];
    require(child_wrapper != nullptr, "child_wrapper != null");
    children.push_back(child_wrapper);
  }
  for (const auto& child : children) disassociate_wrapper(child);
  store_->erase(wrapper->get_iter());
  // The remembered cursor row is a plain pointer, so it has to be dropped before the wrapper can
  // go.
  if (cursor_wrapper_ == wrapper.get()) cursor_wrapper_ = nullptr;
  wrapper->entry->pruned(*this);
  wrapper->connections.clear();
  require(entry_map_.erase(wrapper->entry.get()) == 1, "removed");
}

// The selection has to be read while the row exists. The wrapper held by value keeps the entry
// alive for the signal after the map has let go of it.
void Tree::disassociate_wrapper_and_signal(WrapperPtr wrapper) {
  const bool selected = get_selection()->is_selected(wrapper->get_iter());
  disassociate_wrapper(wrapper);
  if (selected) {
    auto selectable = std::dynamic_pointer_cast<SelectableEntry>(wrapper->entry);
    require(selectable != nullptr, "selectable != null");
    selected_entry_removed_.emit(selectable);
  }
}

void Tree::disassociate_branch(const BranchPtr& branch) {
  auto found = entry_map_.find(branch->get_root().get());
  require(found != entry_map_.end() && dynamic_cast<TreeRootWrapper*>(found->second.get()), "root_wrapper != null");
  disassociate_wrapper_and_signal(found->second);
}

void Tree::graft(const BranchPtr& branch, int position) {
  if (!branch) {
    HLOG_CRITICAL("SIDEBAR_IS_BRANCH (branch)");
    return;
  }
  require(!branches_.count(branch), "!branches.has_key(branch)");
  // Recorded even when the branch is hidden, so on_show_branch finds the position later.
  branches_.emplace(branch, position);
  if (branch->get_show_branch()) {
    associate_branch(branch);
    if (branch->is_startup_expand_to_first_child()) expand_to_first_child(branch->get_root());
    if (branch->is_startup_open_grouping()) expand_to_entry(branch->get_root());
  }
  // These handlers can hold a raw pointer because the branch map owns the branch, and prune drops
  // the connections before it gives up that ownership.
  Branch* raw = branch.get();
  auto& c = branch_connections_[branch];
  c += branch->signal_entry_added().connect([this, raw](const EntryPtr& e) { on_entry_added(*raw, e); });
  c += branch->signal_entry_removed().connect([this](const EntryPtr& e) { on_entry_removed(e); });
  c += branch->signal_entry_moved().connect([this, raw](const EntryPtr& e) { on_entry_moved(*raw, e); });
  c += branch->signal_entry_reparented().connect(
      [this, raw](const EntryPtr& e, const EntryPtr&) { on_entry_reparented(*raw, e); });
  c += branch->signal_children_reordered().connect([this, raw](const EntryPtr& e) { on_children_reordered(*raw, e); });
  // Showing needs a shared pointer to look the branch up. A strong one captured in the branch's
  // own signal would keep the branch alive, so a weak one is locked at each call.
  std::weak_ptr<Branch> weak = branch;
  c += branch->signal_show_branch().connect([this, weak](bool shown) {
    if (auto b = weak.lock()) on_show_branch(b, shown);
  });
  branch_added_.emit(branch);
}

int Tree::get_position_for_branch(const BranchPtr& branch) const {
  auto found = branches_.find(branch);
  return found == branches_.end() ? INT_MIN : found->second;
}

void Tree::prune(const BranchPtr& branch) {
  if (!branch) {
    HLOG_CRITICAL("SIDEBAR_IS_BRANCH (branch)");
    return;
  }
  require(branches_.count(branch) > 0, "branches.has_key(branch)");
  // A hidden branch has no rows, so there is nothing to take down and no selection to follow.
  if (entry_map_.count(branch->get_root().get())) {
    // The branch's rows go one by one, and the cursor steps onto the next row at each: only the row it
    // comes to rest on outside the branch is a selection, not every row of the branch it passes.
    const WrapperPtr before = get_selected_wrapper();
    // The old value is kept and put back, so pruning inside an already silent operation stays
    // silent.
    const bool suppressed = std::exchange(suppress_entry_selected_, true);
    disassociate_branch(branch);
    suppress_entry_selected_ = suppressed;
    const WrapperPtr after = get_selected_wrapper();
    // Announces the new selection once, and only if it differs from the one before the prune and
    // no outer caller asked for silence.
    if (!suppressed && after && after != before)
      if (auto selectable = std::dynamic_pointer_cast<SelectableEntry>(after->entry)) entry_selected_.emit(selectable);
  }
  branch_connections_.erase(branch);
  // The argument may refer to the map's own key, as it does from prune_all, and the erase destroys
  // that key. This copy keeps the branch alive for the signal.
  auto keep = branch;
  branches_.erase(branch);
  branch_removed_.emit(keep);
}

// Takes the first key again each round, since a prune removes it. Keys are ordered by pointer, so
// branches do not go in the order shown.
void Tree::prune_all() {
  while (!branches_.empty()) prune(branches_.begin()->first);
}

// Places the row by its next sibling: if B arrives between A and C, it goes before C's row. A last
// child, or one whose next sibling has no row, is appended.
void Tree::on_entry_added(const Branch& branch, const EntryPtr& entry) {
  auto parent_iter = parent_row(branch, entry);
  Gtk::TreeIter iter;
  if (auto next = branch.get_next_sibling(entry); next && entry_map_.count(next.get()))
    iter = store_->insert(entry_map_.at(next.get())->get_iter());
  else
    iter = store_->append(parent_iter->children());
  associate_entry(iter, entry);
  associate_children(branch, entry, iter);
  if (branch.is_auto_open_on_new_child()) expand_to_entry(entry);
}

// The branch announces descendants before their parents. A root's row is not removed this way but
// with its whole branch.
void Tree::on_entry_removed(const EntryPtr& entry) {
  auto found = entry_map_.find(entry.get());
  require(found != entry_map_.end(), "wrapper != null");
  require(!dynamic_cast<TreeRootWrapper*>(found->second.get()), "!(wrapper is RootWrapper)");
  disassociate_wrapper_and_signal(found->second);
}

void Tree::on_entry_moved(const Branch& branch, const EntryPtr& entry) {
  auto found = entry_map_.find(entry.get());
  require(found != entry_map_.end(), "wrapper != null");
  require(!dynamic_cast<TreeRootWrapper*>(found->second.get()), "!(wrapper is RootWrapper)");
  auto iter = found->second->get_iter();
  if (auto previous = branch.get_previous_sibling(entry)) {
    // A move puts the row before its destination, so the destination is the row after the previous
    // sibling. With A, B, C and A now ranked behind B, that is C, giving B, A, C. Row references
    // follow the move, so the wrapper needs no update.
    store_->move(iter, std::next(row_of(previous, "prev_wrapper != null")));
  } else {
    store_->move(iter, iter->parent()->children().begin());
  }
}

// The store moves rows only among siblings, so a change of parent erases the row and makes a new
// one. The entry keeps its wrapper and map place, while its descendants are taken down and built
// again with new wrappers, and so are told of pruning and grafting.
void Tree::on_entry_reparented(const Branch& branch, const EntryPtr& entry) {
  auto found = entry_map_.find(entry.get());
  require(found != entry_map_.end(), "wrapper != null");
  auto old_wrapper = found->second;
  require(!dynamic_cast<TreeRootWrapper*>(old_wrapper.get()), "!(wrapper is RootWrapper)");
  // Read before the erase, which loses the selection; it is restored at the end.
  const bool selected = get_selection()->is_selected(old_wrapper->get_iter());
  std::vector<WrapperPtr> children;
  for (auto& child : old_wrapper->get_iter()->children()) children.push_back(child[columns().wrapper]);
  for (const auto& child : children) disassociate_wrapper(child);
  store_->erase(old_wrapper->get_iter());

  auto parent_iter = parent_row(branch, entry);
  Gtk::TreeIter iter;
  if (auto previous = branch.get_previous_sibling(entry)) {
    iter = store_->insert_after(row_of(previous, "prev_wrapper != null"));
  } else {
    iter = store_->prepend(parent_iter->children());
  }
  // The wrapper follows the new row; the tree stays connected to the entry: no pruned, no grafted.
  auto wrapper = old_wrapper;
  wrapper->row = Gtk::TreeRowReference(store_, store_->get_path(iter));
  fill_row(iter, wrapper);
  associate_children(branch, entry, iter);
  if (selected) {
    expand_to_entry(entry);
    place_cursor(entry, false);
  }
}

void Tree::on_children_reordered(const Branch& branch, const EntryPtr& entry) {
  auto children = branch.get_children(entry);
  if (!children) return;
  for (const auto& child : *children) {
    auto found = entry_map_.find(child.get());
    require(found != entry_map_.end(), "child_wrapper != null");
    auto iter = found->second->get_iter();
    // Sending the children to the end one after another leaves them in the branch's order. Rows C,
    // A, B wanted as A, B, C go through C, B, A and C, A, B to A, B, C.
    store_->move(iter, iter->parent()->children().end());
  }
}

// Hiding removes the rows but keeps the branch's position and connections, so it can return to its
// place. Listeners hear of it after the rows have changed.
void Tree::on_show_branch(const BranchPtr& branch, bool shown) {
  if (shown) associate_branch(branch);
  else disassociate_branch(branch);
  branch_shown_.emit(branch, shown);
}

bool Tree::is_selected(const EntryPtr& entry) {
  auto wrapper = get_wrapper(entry);
  return wrapper && get_selection()->is_selected(wrapper->get_iter());
}

bool Tree::is_any_selected() { return get_selection()->count_selected_rows() > 0; }

bool Tree::expand_to_entry(const EntryPtr& entry) {
  manual_toggle_pending_ = true;
  auto wrapper = get_wrapper(entry);
  if (!wrapper) return false;
  expand_path(wrapper->get_path());
  return true;
}

// Every row on the way down is the tree's own expansion, not only the first.
void Tree::expand_path(const Gtk::TreePath& path) {
  // The first row asked about uses up the pending flag, so the deeper rows of the path pass by
  // this one, which holds until the whole call is done.
  manual_toggle_scope_ = true;
  expand_to_path(path);
  manual_toggle_scope_ = false;
}

// Follows first children down to a leaf and opens the path to it: with A under the root and B
// first under A, both the root and A open.
void Tree::expand_to_first_child(const EntryPtr& entry) {
  manual_toggle_pending_ = true;
  auto wrapper = get_wrapper(entry);
  if (!wrapper) return;
  auto iter = wrapper->get_iter();
  while (!iter->children().empty()) iter = iter->children().begin();
  expand_path(store_->get_path(iter));
}

void Tree::toggle_branch_expansion(const Gtk::TreePath& path, bool expand_all) {
  manual_toggle_pending_ = true;
  if (row_expanded(path)) collapse_row(path);
  else expand_row(path, expand_all);
}

bool Tree::scroll_to_entry(const EntryPtr& entry) {
  auto wrapper = get_wrapper(entry);
  if (!wrapper) return false;
  scroll_to_row(wrapper->get_path());
  return true;
}

// Both directions share one test, which finds out from the view whether the row is open.
bool Tree::on_test_expand_row(const Gtk::TreeIter& iter, const Gtk::TreePath& path) { return toggle_row(iter, path); }
bool Tree::on_test_collapse_row(const Gtk::TreeIter& iter, const Gtk::TreePath& path) {
  return toggle_row(iter, path);
}

// True refuses: the view changes rows only when the tree's own operations ask, and the first
// collapse of an expanded selectable row is refused whoever asks.
bool Tree::toggle_row(const Gtk::TreeIter& iter, const Gtk::TreePath& path) {
  WrapperPtr wrapper = (*iter)[columns().wrapper];
  if (!wrapper) return false;
  // The exchange stands first so that the pending flag is spent even while the scope flag is set;
  // one request covers one toggle.
  const bool pending = std::exchange(manual_toggle_pending_, false) || manual_toggle_scope_;
  if (row_expanded(path) && !iter->children().empty() && dynamic_cast<SelectableEntry*>(wrapper->entry.get())) {
    if (++collapse_attempts_ == 1) return true;
    return pending;
  }
  collapse_attempts_ = 0;
  return !pending;
}

}  // namespace Sidebar
