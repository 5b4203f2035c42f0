/*
 * Presents files as a sorted tree to GTK views. Each row is a node kept in its parent's sequence;
 * a hidden root holds the top level, and iters carry node pointers. GTK reads through static C
 * functions that find the C++ object from the C instance, while the file manager adds, changes and
 * removes rows through the C++ methods. Those update the sequence, drop the parent's cached
 * positions and only then signal the views, which may call straight back. Folders can hold a
 * placeholder row, so that they can be expanded before their contents are loaded.
 */
#include "platform/files-core/gtk/fm-list-model.h"

#include <gtk/gtk.h>

#include <numeric>
#include <vector>

#include "common/log.h"

// The C instance GTK sees. `cxx` is null until the C++ constructor ends and again once its
// destructor has begun.
struct _FMListModel {
  GObject parent;
  FM::ListModel* cxx;
};
struct FMListModelClass {
  GObjectClass parent_class;
};

namespace FM {

// One row, or the root, which has no file, parent or place in a sequence. Child nodes are owned
// through plain pointers: taking one out of the sequence does not delete it.
struct ListModel::Node {
  Glib::RefPtr<GOF::File> file;  // null for a placeholder
  Node* parent = nullptr;
  GSequence* children = nullptr;  // of Node*, in the model's order
  GSequenceIter* self = nullptr;  // this node's place in its parent's children
  std::shared_ptr<GOF::DirectoryAsync> subdir;

  // Frees the sequence but not the nodes in it; forget_subtree() has to delete those first.
  ~Node() {
    if (children) g_sequence_free(children);
  }
  int n_children() const { return children ? g_sequence_get_length(children) : 0; }
  // Finds a child by position, first in the list of known rows, then one step on from the last
  // find, then by a search. Asking for 0, 1 and 2 in turn searches once and steps twice. A
  // position past the end gives null.
  Node* nth(int n) const {
    if (!children || n < 0) return nullptr;
    if (n < static_cast<int>(rows.size())) return rows[static_cast<size_t>(n)];
    if (rows_complete) return nullptr;
    GSequenceIter* it = nullptr;
    // A view asks for its rows by position, mostly in order: the next one is a step on from the
    // last, where a search from the top of the sequence costs its depth for every row.
    if (found && n == found_at + 1) {
      it = g_sequence_iter_next(found);
      if (it == g_sequence_get_end_iter(children)) {
        // With 3 children listed, asking for 3 runs into the end, which proves the list complete;
        // later asks past it return at once.
        if (n == static_cast<int>(rows.size())) rows_complete = true;
        return nullptr;
      }
    } else if (found && n == found_at) {
      it = found;
    } else {
      if (n >= g_sequence_get_length(children)) return nullptr;
      // A jump, say to row 500 with nothing listed yet, is remembered as the last find but not
      // listed, as the list may have no gaps.
      it = g_sequence_get_iter_at_pos(children, n);
    }
    found = it;
    found_at = n;
    auto* child = static_cast<Node*>(g_sequence_get(it));
    if (n == static_cast<int>(rows.size())) rows.push_back(child);
    return child;
  }
  // Called as a view steps from `child` to the row after it (`next`, null at the end): a walk over
  // the rows in order, from the first, lists them, so that the next asks by position cost nothing.
  void stepped(const Node* child, Node* next) const {
    // Only a step from the last listed row extends the list, which keeps it an unbroken run from
    // row 0. A walk that starts elsewhere is ignored.
    if (rows_complete || rows.empty() || rows.back() != child) return;
    if (next)
      rows.push_back(next);
    else
      rows_complete = true;
  }
  // The children were added to, removed from or reordered: positions found before are stale.
  void children_changed() {
    // Must follow each change of the sequence and come before any signal: a removed row would
    // leave dangling pointers here, a moved one wrong positions.
    found = nullptr;
    found_at = -1;
    rows.clear();
    rows_complete = false;
  }

 private:
  mutable GSequenceIter* found = nullptr;  // the child that nth() found last, at found_at
  mutable int found_at = -1;
  // The first children in order, as far as they were found since the last change; all of them when
  // rows_complete. Each view walks its rows, and lays them out by position, after every change.
  mutable std::vector<Node*> rows;
  mutable bool rows_complete = false;
};

namespace {
ListModel* model_of(GtkTreeModel* m) { return reinterpret_cast<FMListModel*>(m)->cxx; }
ListModel* model_of(GtkTreeSortable* m) { return reinterpret_cast<FMListModel*>(m)->cxx; }
}  // namespace

// The C side of the model: GtkTreeModel and GtkTreeSortable over the nodes of the C++ object.
struct ModelGlue {
  using Node = ListModel::Node;

  // The stamp shows only that the iter came from this model. Its row must still exist, since the
  // node pointer is used as it is.
  static Node* node_of(ListModel* m, GtkTreeIter* iter) {
    if (!iter || iter->stamp != m->stamp_) return nullptr;
    return static_cast<Node*>(iter->user_data);
  }

  static GtkTreeModelFlags get_flags(GtkTreeModel* tm) {
    ListModel* m = model_of(tm);
    // Iters persist because they hold the node's address, which sorting and inserting do not
    // change.
    int flags = GTK_TREE_MODEL_ITERS_PERSIST;
    if (m && !m->has_child_) flags |= GTK_TREE_MODEL_LIST_ONLY;
    return static_cast<GtkTreeModelFlags>(flags);
  }
  static gint get_n_columns(GtkTreeModel*) { return ListModel::NUM_COLUMNS; }
  static GType get_column_type(GtkTreeModel*, gint index) {
    switch (index) {
      case ListModel::FILE_COLUMN:
        return GOF::File::get_type();
      case ListModel::PIXBUF:
        return GDK_TYPE_PIXBUF;
      default:
        return G_TYPE_STRING;
    }
  }
  // Goes down one level per index: path 2:0 is the root's third child, then that row's first
  // child. An empty path would mean the root, which is not a row, so it fails.
  static gboolean get_iter(GtkTreeModel* tm, GtkTreeIter* iter, GtkTreePath* path) {
    ListModel* m = model_of(tm);
    gint depth = 0;
    gint* indices = gtk_tree_path_get_indices_with_depth(path, &depth);
    Node* node = m->root_.get();
    for (gint i = 0; i < depth && node; ++i) node = node->nth(indices[i]);
    if (!node || depth == 0) return FALSE;
    m->set_iter(iter, node);
    return TRUE;
  }
  static GtkTreePath* get_path(GtkTreeModel* tm, GtkTreeIter* iter) {
    ListModel* m = model_of(tm);
    Node* node = node_of(m, iter);
    if (!node) return nullptr;
    // The caller frees the returned path, so it gets a copy; the temporary wrapper frees its own.
    return gtk_tree_path_copy(m->node_path(node).gobj());
  }
  static void get_value(GtkTreeModel* tm, GtkTreeIter* iter, gint column, GValue* value) {
    ListModel* m = model_of(tm);
    // The value gets its type before the checks, so a placeholder or foreign iter still yields a
    // valid but empty value.
    g_value_init(value, get_column_type(tm, column));
    Node* node = node_of(m, iter);
    if (!node || !node->file) return;
    const auto& f = node->file;
    switch (column) {
      case ListModel::FILE_COLUMN:
        g_value_set_object(value, f->gobj());
        break;
      case ListModel::COLOR:
        // Without a colour the string stays null, so a renderer bound to the column sees an unset
        // value and not an empty colour name.
        if (!f->get_color().empty()) g_value_set_string(value, f->get_color().c_str());
        break;
      case ListModel::PIXBUF:
        g_value_set_object(value, f->get_icon_pixbuf());
        break;
      case ListModel::FILENAME:
        g_value_set_string(value, f->get_display_name().c_str());
        break;
      case ListModel::SIZE:
        g_value_set_string(value, f->get_format_size().c_str());
        break;
      case ListModel::TYPE:
        g_value_set_string(value, f->get_formated_type().c_str());
        break;
      case ListModel::MODIFIED:
        g_value_set_string(value, f->get_formated_modified().c_str());
        break;
      default:
        break;
    }
  }
  // Steps along the sequence without working out a position and tells the parent about it, so that
  // later requests by position are answered from its list. At the end the iter is made invalid, as
  // GTK expects.
  static gboolean iter_next(GtkTreeModel* tm, GtkTreeIter* iter) {
    ListModel* m = model_of(tm);
    Node* node = node_of(m, iter);
    if (!node) return FALSE;
    GSequenceIter* next = g_sequence_iter_next(node->self);
    if (g_sequence_iter_is_end(next)) {
      node->parent->stepped(node, nullptr);
      iter->stamp = 0;
      return FALSE;
    }
    auto* next_node = static_cast<Node*>(g_sequence_get(next));
    node->parent->stepped(node, next_node);
    m->set_iter(iter, next_node);
    return TRUE;
  }
  static gboolean iter_previous(GtkTreeModel* tm, GtkTreeIter* iter) {
    ListModel* m = model_of(tm);
    Node* node = node_of(m, iter);
    if (!node || g_sequence_iter_is_begin(node->self)) {
      iter->stamp = 0;
      return FALSE;
    }
    m->set_iter(iter, static_cast<Node*>(g_sequence_get(g_sequence_iter_prev(node->self))));
    return TRUE;
  }
  static gboolean iter_nth_child(GtkTreeModel* tm, GtkTreeIter* iter, GtkTreeIter* parent, gint n) {
    ListModel* m = model_of(tm);
    // No parent means the top level. A parent iter of another model gives null and so no child.
    Node* p = parent ? node_of(m, parent) : m->root_.get();
    Node* child = p ? p->nth(n) : nullptr;
    if (!child) {
      iter->stamp = 0;
      return FALSE;
    }
    m->set_iter(iter, child);
    return TRUE;
  }
  static gboolean iter_children(GtkTreeModel* tm, GtkTreeIter* iter, GtkTreeIter* parent) {
    return iter_nth_child(tm, iter, parent, 0);
  }
  static gboolean iter_has_child(GtkTreeModel* tm, GtkTreeIter* iter) {
    Node* node = node_of(model_of(tm), iter);
    // A placeholder counts as a child, which is what gives a folder that is not loaded its
    // expander.
    return node && node->n_children() > 0;
  }
  static gint iter_n_children(GtkTreeModel* tm, GtkTreeIter* iter) {
    ListModel* m = model_of(tm);
    Node* node = iter ? node_of(m, iter) : m->root_.get();
    return node ? node->n_children() : 0;
  }
  static gboolean iter_parent(GtkTreeModel* tm, GtkTreeIter* iter, GtkTreeIter* child) {
    ListModel* m = model_of(tm);
    Node* node = node_of(m, child);
    // Top-level rows do have the root as parent, but the root must not show up as a row, so they
    // report none.
    if (!node || !node->parent || node->parent == m->root_.get()) {
      iter->stamp = 0;
      return FALSE;
    }
    m->set_iter(iter, node->parent);
    return TRUE;
  }

  static gboolean get_sort_column_id(GtkTreeSortable* ts, gint* column, GtkSortType* order) {
    ListModel* m = model_of(ts);
    if (column) *column = m->sort_column_;
    if (order) *order = static_cast<GtkSortType>(m->sort_order_);
    return m->sort_column_ >= 0;
  }
  static void set_sort_column_id(GtkTreeSortable* ts, gint column, GtkSortType order) {
    ListModel* m = model_of(ts);
    // Only the four text columns sort; the default and "unsorted" ids mean the name order here.
    if (column < ListModel::FILENAME || column > ListModel::MODIFIED) column = ListModel::FILENAME;
    // Choosing the current order again neither sorts nor signals.
    if (column == m->sort_column_ && static_cast<GtkSortType>(m->sort_order_) == order) return;
    m->sort_column_ = column;
    m->sort_order_ = static_cast<Gtk::SortType>(order);
    // Column and order are stored first because compare() reads them during the sort; views hear
    // of the new sort column after the rows have moved.
    m->resort(m->root_.get());
    gtk_tree_sortable_sort_column_changed(ts);
  }
  static void set_sort_func(GtkTreeSortable*, gint, GtkTreeIterCompareFunc, gpointer data,
                            GDestroyNotify destroy) {
    // The orders are the file manager's own; a foreign comparison is not taken.
    if (destroy) destroy(data);
  }
  // The data is released at once because it is not kept.
  static void set_default_sort_func(GtkTreeSortable*, GtkTreeIterCompareFunc, gpointer data,
                                    GDestroyNotify destroy) {
    if (destroy) destroy(data);
  }
  static gboolean has_default_sort_func(GtkTreeSortable*) { return TRUE; }
};

}  // namespace FM

// Fills GTK's table of tree model functions, through which views reach the functions above.
static void fm_list_model_tree_model_init(GtkTreeModelIface* iface) {
  using G = FM::ModelGlue;
  iface->get_flags = G::get_flags;
  iface->get_n_columns = G::get_n_columns;
  iface->get_column_type = G::get_column_type;
  iface->get_iter = G::get_iter;
  iface->get_path = G::get_path;
  iface->get_value = G::get_value;
  iface->iter_next = G::iter_next;
  iface->iter_previous = G::iter_previous;
  iface->iter_children = G::iter_children;
  iface->iter_has_child = G::iter_has_child;
  iface->iter_n_children = G::iter_n_children;
  iface->iter_nth_child = G::iter_nth_child;
  iface->iter_parent = G::iter_parent;
}

static void fm_list_model_sortable_init(GtkTreeSortableIface* iface) {
  using G = FM::ModelGlue;
  iface->get_sort_column_id = G::get_sort_column_id;
  iface->set_sort_column_id = G::set_sort_column_id;
  iface->set_sort_func = G::set_sort_func;
  iface->set_default_sort_func = G::set_default_sort_func;
  iface->has_default_sort_func = G::has_default_sort_func;
}

// Defines the type and its fm_list_model_get_type(). The tree model interface is added first
// because the sortable one requires it.
G_DEFINE_TYPE_WITH_CODE(FMListModel, fm_list_model, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(GTK_TYPE_TREE_MODEL, fm_list_model_tree_model_init)
                            G_IMPLEMENT_INTERFACE(GTK_TYPE_TREE_SORTABLE, fm_list_model_sortable_init))

static void fm_list_model_init(FMListModel* self) { self->cxx = nullptr; }
static void fm_list_model_class_init(FMListModelClass*) {}

namespace FM {

ListModel::ListModel(FMListModel* castitem)
    : Glib::Object(reinterpret_cast<GObject*>(castitem)),
      c_(castitem),
      root_(std::make_unique<Node>()),
      stamp_(static_cast<int>(g_random_int())) {
  // Set last: from here on the C functions can reach this object.
  castitem->cxx = this;
}

ListModel::~ListModel() {
  // Going away with the model: nobody is told about the sub-folders it drops.
  if (c_) c_->cxx = nullptr;
  // The root's own destructor would free just its sequence, so the rows below are deleted here.
  forget_subtree(root_.get());
}

// The C instance comes first and the C++ object is attached to it; the returned pointer takes over
// the reference from g_object_new().
Glib::RefPtr<ListModel> ListModel::create() {
  auto* c = static_cast<FMListModel*>(g_object_new(fm_list_model_get_type(), nullptr));
  return Glib::RefPtr<ListModel>(new ListModel(c));
}

GtkTreeModel* ListModel::gobj_model() { return GTK_TREE_MODEL(c_); }

int ListModel::top_level_count() const { return root_->n_children(); }

void ListModel::set_iter(GtkTreeIter* iter, Node* node) const {
  iter->stamp = stamp_;
  iter->user_data = node;
  iter->user_data2 = nullptr;
  iter->user_data3 = nullptr;
}

// Climbs to the root noting each position, then reverses them: the third row under the second
// top-level row collects 2, 1 and becomes 1:2. The node must still be in its sequence. The root
// gives an empty path.
Gtk::TreeModel::Path ListModel::node_path(const Node* node) const {
  std::vector<int> indices;
  for (const Node* n = node; n && n != root_.get(); n = n->parent)
    indices.push_back(g_sequence_iter_get_position(n->self));
  Gtk::TreeModel::Path path;
  for (auto it = indices.rbegin(); it != indices.rend(); ++it) path.push_back(*it);
  return path;
}

// Negative puts `a` first: a placeholder against a file gives 0 - 1 = -1. Placeholder and folder
// precedence return early, so a descending order does not turn them round.
int ListModel::compare(const Node* a, const Node* b) const {
  // The placeholder stands before everything; folders before files, whatever the order.
  if (!a->file || !b->file) return (a->file ? 1 : 0) - (b->file ? 1 : 0);
  GOF::File* fa = a->file.operator->();
  GOF::File* fb = b->file.operator->();
  const bool da = fa->is_folder(), db = fb->is_folder();
  if (da != db) return da ? -1 : 1;
  int r = 0;
  switch (sort_column_) {
    case SIZE:
      // Both are folders or both are files by now. Folders are not compared by size and go on to
      // the name.
      if (!da && fa->get_size() != fb->get_size()) r = fa->get_size() < fb->get_size() ? -1 : 1;
      break;
    case TYPE:
      r = g_utf8_collate(fa->get_formated_type().c_str(), fb->get_formated_type().c_str());
      break;
    case MODIFIED:
      if (fa->get_modified() != fb->get_modified()) r = fa->get_modified() < fb->get_modified() ? -1 : 1;
      break;
    default:
      break;
  }
  if (r == 0) r = fa->get_collate_key().compare(fb->get_collate_key());
  // Equal keys still need one fixed order, or rows would swap on every resort.
  if (r == 0 && fa != fb) r = fa->get_uri() < fb->get_uri() ? -1 : 1;
  // Turns the tie-breakers too, so within the folders and within the files descending is the exact
  // reverse of ascending.
  if (sort_order_ == Gtk::SORT_DESCENDING) r = -r;
  return r;
}

int ListModel::compare_cb(gconstpointer a, gconstpointer b, gpointer self) {
  return static_cast<ListModel*>(self)->compare(static_cast<const Node*>(a), static_cast<const Node*>(b));
}

// A directory that is not registered under a row, or none at all, means the top level.
ListModel::Node* ListModel::parent_for(const std::shared_ptr<GOF::DirectoryAsync>& dir) const {
  if (dir) {
    auto it = subdir_nodes_.find(dir.get());
    if (it != subdir_nodes_.end()) return it->second;
  }
  return root_.get();
}

// One file can have rows under several parents, so its entries are searched for the one with this
// parent.
ListModel::Node* ListModel::find_child(Node* parent, GOF::File* file) const {
  auto range = file_nodes_.equal_range(file);
  for (auto it = range.first; it != range.second; ++it)
    if (it->second->parent == parent) return it->second;
  return nullptr;
}

void ListModel::emit_inserted(Node* node) {
  GtkTreeIter iter;
  set_iter(&iter, node);
  auto path = node_path(node);
  gtk_tree_model_row_inserted(gobj_model(), path.gobj(), &iter);
  // The first child makes the parent expandable, which GTK has to be told separately. The root is
  // left out because no iter stands for it.
  if (node->parent != root_.get() && node->parent->n_children() == 1) {
    GtkTreeIter piter;
    set_iter(&piter, node->parent);
    auto ppath = node_path(node->parent);
    gtk_tree_model_row_has_child_toggled(gobj_model(), ppath.gobj(), &piter);
  }
}

// Links the new node, then signals if asked. The position must be stored and the cache dropped
// before the signal, as views call back from it. The sorted insert relies on the other children
// being in the current order.
ListModel::Node* ListModel::insert_node(Node* parent, const Glib::RefPtr<GOF::File>& file, bool emit) {
  auto* node = new Node();
  node->file = file;
  node->parent = parent;
  // The sequence gets no destroy function, as nodes are deleted by hand.
  if (!parent->children) parent->children = g_sequence_new(nullptr);
  node->self = g_sequence_insert_sorted(parent->children, node, &ListModel::compare_cb, this);
  parent->children_changed();
  // Placeholders have no file and stay out of the index.
  if (file) file_nodes_.emplace(file.operator->(), node);
  if (emit) emit_inserted(node);
  return node;
}

void ListModel::add_placeholder(Node* parent) {
  if (parent == root_.get()) return;
  // A placeholder sorts before everything, so looking at the first child is enough to avoid a
  // second one.
  if (parent->n_children() > 0 &&
      !static_cast<Node*>(g_sequence_get(g_sequence_get_begin_iter(parent->children)))->file)
    return;
  insert_node(parent, {}, true);
}

void ListModel::remove_placeholder(Node* parent) {
  // With fewer than two children a placeholder would be the only row, and removing it would cost
  // the folder its expander.
  if (parent == root_.get() || parent->n_children() < 2) return;
  auto* first = static_cast<Node*>(g_sequence_get(g_sequence_get_begin_iter(parent->children)));
  if (!first->file) remove_node(first);
}

// Returns false for no file or for one already under that parent; the same file under another
// parent gets a row of its own.
bool ListModel::add_file(const Glib::RefPtr<GOF::File>& file,
                         const std::shared_ptr<GOF::DirectoryAsync>& dir) {
  if (!file) return false;
  Node* parent = parent_for(dir);
  if (find_child(parent, file.operator->())) return false;
  Node* node = insert_node(parent, file, true);
  // The real row goes in before the placeholder leaves, so an expanded row stays expanded.
  remove_placeholder(parent);
  // A new folder row starts with a placeholder, so it can be expanded before anything is loaded.
  if (has_child_ && file->is_folder()) add_placeholder(node);
  return true;
}

// Deletes everything below the node and takes the node out of the indexes, but leaves it in its
// parent's sequence; unlinking and deleting it is up to the caller.
void ListModel::forget_subtree(Node* node) {
  // Deepest rows first; what was loaded under a row is reported so listeners let go of it.
  if (node->children) {
    for (auto it = g_sequence_get_begin_iter(node->children); !g_sequence_iter_is_end(it);
         it = g_sequence_iter_next(it)) {
      auto* child = static_cast<Node*>(g_sequence_get(it));
      forget_subtree(child);
      delete child;
    }
    // The nodes are already deleted, but the sequence holds only their addresses, so walking and
    // freeing it is fine. The pointer is then cleared so that ~Node() does not free it again.
    g_sequence_free(node->children);
    node->children = nullptr;
    node->children_changed();
  }
  if (node->file) {
    auto range = file_nodes_.equal_range(node->file.operator->());
    for (auto it = range.first; it != range.second; ++it)
      if (it->second == node) {
        // Removes only this node's entry, as the file may have other rows, and stops because the
        // iterator is no longer valid.
        file_nodes_.erase(it);
        break;
      }
  }
  if (node->subdir) {
    // The local pointer keeps the directory alive until its listeners have been told.
    auto dir = std::move(node->subdir);
    subdir_nodes_.erase(dir.get());
    if (c_ && c_->cxx) subdirectory_unloaded_.emit(dir);
  }
}

void ListModel::remove_node(Node* node) {
  // Taken first, because the position cannot be found once the node has left the sequence.
  auto path = node_path(node);
  Node* parent = node->parent;
  forget_subtree(node);
  g_sequence_remove(node->self);
  parent->children_changed();
  delete node;
  // Sent after the removal, as GTK requires; the path names the place where the row was.
  gtk_tree_model_row_deleted(gobj_model(), path.gobj());
  if (parent != root_.get() && parent->n_children() == 0) {
    GtkTreeIter piter;
    set_iter(&piter, parent);
    auto ppath = node_path(parent);
    gtk_tree_model_row_has_child_toggled(gobj_model(), ppath.gobj(), &piter);
  }
}

// Returns false when that parent has no row for the file.
bool ListModel::remove_file(const Glib::RefPtr<GOF::File>& file,
                            const std::shared_ptr<GOF::DirectoryAsync>& dir) {
  if (!file) return false;
  Node* parent = parent_for(dir);
  Node* node = find_child(parent, file.operator->());
  if (!node) return false;
  // An emptied sub-folder gets its placeholder back before its last row goes.
  if (parent != root_.get() && parent->n_children() == 1) insert_node(parent, {}, true);
  remove_node(node);
  return true;
}

// Moves the one row to its new place, reports the move if there was one, and then the change
// itself. A file without a row under that parent is ignored.
void ListModel::file_changed(const Glib::RefPtr<GOF::File>& file,
                             const std::shared_ptr<GOF::DirectoryAsync>& dir) {
  if (!file) return;
  Node* node = find_child(parent_for(dir), file.operator->());
  if (!node) return;
  Node* parent = node->parent;
  const int old_pos = g_sequence_iter_get_position(node->self);
  // Re-places this node only, which relies on its siblings still being in order.
  g_sequence_sort_changed(node->self, &ListModel::compare_cb, this);
  parent->children_changed();
  const int new_pos = g_sequence_iter_get_position(node->self);
  if (old_pos != new_pos) {
    // GTK wants the old position of each new one. With 4 rows and row 0 moving to 2, removing 0
    // leaves 1,2,3 and inserting it at 2 gives 1,2,0,3.
    std::vector<int> order(static_cast<size_t>(parent->n_children()));
    std::iota(order.begin(), order.end(), 0);
    order.erase(order.begin() + old_pos);
    order.insert(order.begin() + new_pos, old_pos);
    GtkTreeIter piter;
    set_iter(&piter, parent);
    auto ppath = node_path(parent);
    gtk_tree_model_rows_reordered_with_length(gobj_model(), ppath.gobj(),
                                              parent == root_.get() ? nullptr : &piter, order.data(),
                                              static_cast<gint>(order.size()));
  }
  GtkTreeIter iter;
  set_iter(&iter, node);
  // Worked out after the move, so the signal names the row's new place.
  auto path = node_path(node);
  gtk_tree_model_row_changed(gobj_model(), path.gobj(), &iter);
}

// Removes from the end, so that no remaining row changes position; each removal is signalled on
// its own.
void ListModel::clear() {
  while (root_->n_children() > 0) {
    auto last = g_sequence_iter_prev(g_sequence_get_end_iter(root_->children));
    remove_node(static_cast<Node*>(g_sequence_get(last)));
  }
}

// Sorts one level, reports its new order and then does the same below each child. Parents come
// first, so the paths used for deeper levels are already the final ones.
void ListModel::resort(Node* parent) {
  const int n = parent->n_children();
  if (n == 0) return;
  // Old positions are noted before sorting: rows B, A sorted to A, B report 1, 0.
  std::unordered_map<Node*, int> old_pos;
  old_pos.reserve(static_cast<size_t>(n));
  int i = 0;
  for (auto it = g_sequence_get_begin_iter(parent->children); !g_sequence_iter_is_end(it);
       it = g_sequence_iter_next(it))
    old_pos[static_cast<Node*>(g_sequence_get(it))] = i++;
  g_sequence_sort(parent->children, &ListModel::compare_cb, this);
  parent->children_changed();
  std::vector<int> order;
  order.reserve(static_cast<size_t>(n));
  for (auto it = g_sequence_get_begin_iter(parent->children); !g_sequence_iter_is_end(it);
       it = g_sequence_iter_next(it)) {
    auto* child = static_cast<Node*>(g_sequence_get(it));
    order.push_back(old_pos[child]);
  }
  GtkTreeIter piter;
  set_iter(&piter, parent);
  auto ppath = node_path(parent);
  gtk_tree_model_rows_reordered_with_length(gobj_model(), ppath.gobj(),
                                            parent == root_.get() ? nullptr : &piter, order.data(), n);
  for (auto it = g_sequence_get_begin_iter(parent->children); !g_sequence_iter_is_end(it);
       it = g_sequence_iter_next(it))
    resort(static_cast<Node*>(g_sequence_get(it)));
}

// An empty path, one that leads nowhere and a placeholder all give an empty pointer.
Glib::RefPtr<GOF::File> ListModel::file_for_path(const Gtk::TreeModel::Path& path) const {
  Node* node = root_.get();
  for (int index : path) {
    node = node->nth(index);
    if (!node) return {};
  }
  return node == root_.get() ? Glib::RefPtr<GOF::File>() : node->file;
}

Glib::RefPtr<GOF::File> ListModel::file_for_iter(const GtkTreeIter* iter) const {
  if (!iter || iter->stamp != stamp_) return {};
  return static_cast<Node*>(iter->user_data)->file;
}

// Gives a plain pointer without a reference of its own; the caller must not keep it beyond the
// life of the row.
GOF::File* ListModel::peek_file(const GtkTreeIter* iter) const {
  if (!iter || iter->stamp != stamp_) return nullptr;
  return static_cast<Node*>(iter->user_data)->file.get();
}

// When the file has several rows, it may be any of them. The iter is left untouched on failure.
bool ListModel::get_first_iter_for_file(const Glib::RefPtr<GOF::File>& file, GtkTreeIter* iter) const {
  if (!file) return false;
  auto it = file_nodes_.find(file.operator->());
  if (it == file_nodes_.end()) return false;
  set_iter(iter, it->second);
  return true;
}

// Attaches a directory to a folder row and hands it out through `dir`, which is set only on
// success. No rows are added here. A row that already has a directory is refused, so expanding
// twice does not attach a second one.
bool ListModel::load_subdirectory(const Gtk::TreeModel::Path& path,
                                  std::shared_ptr<GOF::DirectoryAsync>& dir) {
  Node* node = root_.get();
  for (int index : path) {
    node = node->nth(index);
    if (!node) return false;
  }
  if (node == root_.get() || !node->file || !node->file->is_folder() || node->subdir) return false;
  node->subdir = GOF::DirectoryAsync::from_file(node->file);
  if (!node->subdir) return false;
  // This entry is what makes add_file() with the same directory put its rows under this node.
  subdir_nodes_[node->subdir.get()] = node;
  dir = node->subdir;
  return true;
}

// Takes a folder row back to its state before loading, with only the placeholder below it, so that
// load_subdirectory() accepts it again.
bool ListModel::unload_subdirectory(const GtkTreeIter* iter) {
  if (!iter || iter->stamp != stamp_) return false;
  auto* node = static_cast<Node*>(iter->user_data);
  if (!node->subdir) return false;
  // The placeholder first, so the row never loses its expander; then everything that was loaded.
  add_placeholder(node);
  // Collected first, because remove_node() changes the sequence that is being walked.
  std::vector<Node*> loaded;
  for (auto it = g_sequence_get_begin_iter(node->children); !g_sequence_iter_is_end(it);
       it = g_sequence_iter_next(it)) {
    auto* child = static_cast<Node*>(g_sequence_get(it));
    if (child->file) loaded.push_back(child);
  }
  // Directories loaded deeper down are reported during these removals, so before this one.
  for (Node* child : loaded) remove_node(child);
  // Moved out so that the row counts as not loaded when listeners run, while the directory itself
  // stays alive for them.
  auto dir = std::move(node->subdir);
  subdir_nodes_.erase(dir.get());
  subdirectory_unloaded_.emit(dir);
  return true;
}

}  // namespace FM
