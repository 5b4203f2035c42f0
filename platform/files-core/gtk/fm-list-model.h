#pragma once
// The tree model of a folder's files that every view shows: one row per file object, sortable by
// name, size, type and modification time, with sub-folders loaded under their rows on request.
//
// Column 0 holds the file object, 1 its background colour, 2 its icon picture, 3 the display name,
// 4 the size text, 5 the type text and 6 the modification text. With "has-child" set, a folder row
// has a placeholder child (a row without a file) until its sub-folder is loaded and delivers files,
// so that views draw an expander; an empty loaded sub-folder keeps the placeholder.
#include <gtkmm/treemodel.h>
#include <gtkmm/treepath.h>
#include <gtkmm/treesortable.h>

#include <memory>
#include <unordered_map>

#include "platform/files-core/core/gof-directory-async.h"
#include "platform/files-core/core/gof-file.h"

struct _FMListModel;
typedef struct _FMListModel FMListModel;

namespace FM {

class ListModel : public Glib::Object, public Gtk::TreeModel, public Gtk::TreeSortable {
 public:
  enum Column {
    FILE_COLUMN = 0,
    COLOR = 1,
    PIXBUF = 2,
    FILENAME = 3,
    SIZE = 4,
    TYPE = 5,
    MODIFIED = 6,
    NUM_COLUMNS = 7,
  };

  static Glib::RefPtr<ListModel> create();
  ~ListModel() override;

  // Adds `file` under the row whose loaded sub-folder is `dir`, or at the top level when `dir` is no
  // loaded sub-folder. False when the file is there already.
  bool add_file(const Glib::RefPtr<GOF::File>& file, const std::shared_ptr<GOF::DirectoryAsync>& dir);
  // Removes the file's row (and everything loaded below it); false when the model did not hold it.
  bool remove_file(const Glib::RefPtr<GOF::File>& file, const std::shared_ptr<GOF::DirectoryAsync>& dir);
  // The file's information changed: its row is redrawn and moved to its new place in the order.
  void file_changed(const Glib::RefPtr<GOF::File>& file, const std::shared_ptr<GOF::DirectoryAsync>& dir);
  // Removes every row.
  void clear();

  // The file of a row; null for a placeholder or an invalid row.
  Glib::RefPtr<GOF::File> file_for_path(const Gtk::TreeModel::Path& path) const;
  Glib::RefPtr<GOF::File> file_for_iter(const GtkTreeIter* iter) const;
  // The same without taking a reference, for a caller that only reads the file before the model
  // changes: a view laying out every row.
  GOF::File* peek_file(const GtkTreeIter* iter) const;
  // The first row showing `file`.
  bool get_first_iter_for_file(const Glib::RefPtr<GOF::File>& file, GtkTreeIter* iter) const;

  // Gives the folder row at `path` its sub-folder; false when the row is no folder or has one
  // already. The caller connects to the folder and starts its load.
  bool load_subdirectory(const Gtk::TreeModel::Path& path, std::shared_ptr<GOF::DirectoryAsync>& dir);
  // Drops the sub-folder loaded under the row (its rows go, the placeholder comes back) and
  // reports it through "subdirectory-unloaded"; false when the row had none.
  bool unload_subdirectory(const GtkTreeIter* iter);
  sigc::signal<void(const std::shared_ptr<GOF::DirectoryAsync>&)>& signal_subdirectory_unloaded() {
    return subdirectory_unloaded_;
  }

  // "has-child": whether folder rows can have child rows (the list view) or not (the column view).
  bool get_has_child() const { return has_child_; }
  void set_has_child(bool has_child) { has_child_ = has_child; }
  // "size": the icon size the views draw at.
  int get_size() const { return icon_size_; }
  void set_size(int size) { icon_size_ = size; }

  // The number of rows at the top level.
  int top_level_count() const;

  GtkTreeModel* gobj_model();

  struct Node;

 private:
  friend struct ModelGlue;
  explicit ListModel(FMListModel* castitem);

  Node* parent_for(const std::shared_ptr<GOF::DirectoryAsync>& dir) const;
  Node* find_child(Node* parent, GOF::File* file) const;
  Node* insert_node(Node* parent, const Glib::RefPtr<GOF::File>& file, bool emit);
  void remove_node(Node* node);
  void forget_subtree(Node* node);
  void add_placeholder(Node* parent);
  void remove_placeholder(Node* parent);
  void resort(Node* parent);
  Gtk::TreeModel::Path node_path(const Node* node) const;
  void set_iter(GtkTreeIter* iter, Node* node) const;
  void emit_inserted(Node* node);

  int compare(const Node* a, const Node* b) const;
  static int compare_cb(gconstpointer a, gconstpointer b, gpointer self);

  FMListModel* c_;
  std::unique_ptr<Node> root_;
  std::unordered_multimap<GOF::File*, Node*> file_nodes_;
  std::unordered_map<GOF::DirectoryAsync*, Node*> subdir_nodes_;
  int sort_column_ = FILENAME;
  Gtk::SortType sort_order_ = Gtk::SORT_ASCENDING;
  bool has_child_ = false;
  int icon_size_ = 48;
  int stamp_;
  sigc::signal<void(const std::shared_ptr<GOF::DirectoryAsync>&)> subdirectory_unloaded_;
};

}  // namespace FM
