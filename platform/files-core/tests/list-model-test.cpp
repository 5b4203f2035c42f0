// The folder list model over real folders: the four sort orders, sub-folders with placeholders,
// outside changes reaching the rows, and "sort-column-changed".
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <clocale>
#include <functional>
#include <memory>

#include "common/connections.h"
#include "platform/files-core/gtk/fm-list-model.h"
#include "platform/files-core/tests/folder-fixture.h"
#include "tests/support/main-loop.h"

using FilesCoreTest::make_folder;
using FilesCoreTest::write_file;
using FM::ListModel;
using GOF::DirectoryAsync;
using Halcyra::Test::run_until;

namespace {

// The model filled from a directory the way a view fills it.
struct Bound {
  // Members are destroyed in reverse order, so connections goes before dir and model, which its
  // handlers use. The handlers also capture this, so a Bound must stay where it was built once
  // follow has run.
  Glib::RefPtr<ListModel> model = ListModel::create();
  std::shared_ptr<DirectoryAsync> dir;
  Halcyra::Connections connections;
  bool done = false;

  // Loaded and added files share one handler, because add_file refuses a file the model already
  // holds. Each slot keeps its own reference to d, so a followed directory stays alive as long as
  // its connections do, and the model is told which directory a file belongs to.
  void follow(const std::shared_ptr<DirectoryAsync>& d) {
    connections += d->signal_file_loaded().connect([this, d](const auto& f) { model->add_file(f, d); });
    connections += d->signal_file_added().connect([this, d](const auto& f) { model->add_file(f, d); });
    connections += d->signal_file_changed().connect([this, d](const auto& f) { model->file_changed(f, d); });
    connections += d->signal_file_deleted().connect([this, d](const auto& f) { model->remove_file(f, d); });
  }
  // Everything is connected before init, so no file and no end of loading can slip past. Use it
  // once per Bound: done is not reset, so a second call would not wait. It returns void because
  // ASSERT_TRUE needs that, and a failure here leaves only this method, not the calling test.
  void load(const std::string& folder) {
    dir = DirectoryAsync::from_gfile(Gio::File::create_for_path(folder));
    follow(dir);
    connections += dir->signal_done_loading().connect([this] { done = true; });
    dir->init();
    ASSERT_TRUE(run_until([this] { return done; }));
  }
  // Follows the sub-folder given to a row and waits for its load.
  bool load_below(const std::shared_ptr<DirectoryAsync>& sub) {
    // The flag is shared with the slot because the connection outlives this call: a reference to a
    // local bool would dangle if the sub-folder reported another finished load later.
    auto sub_done = std::make_shared<bool>(false);
    follow(sub);
    connections += sub->signal_done_loading().connect([sub_done] { *sub_done = true; });
    sub->init();
    return run_until([&] { return *sub_done; });
  }
  // Display names of the children of `parent` (top level when null), "" for a placeholder.
  std::vector<std::string> names(GtkTreeIter* parent = nullptr) {
    std::vector<std::string> out;
    GtkTreeModel* m = model->gobj_model();
    GtkTreeIter it;
    // With a null parent GTK gives the first top-level row. When there are no children the first
    // call returns false and the list stays empty, which differs from the single "" of a
    // placeholder.
    for (bool ok = gtk_tree_model_iter_children(m, &it, parent); ok; ok = gtk_tree_model_iter_next(m, &it)) {
      char* name = nullptr;
      // gtk_tree_model_get hands out a copy of the string, so each one read is freed.
      gtk_tree_model_get(m, &it, ListModel::FILENAME, &name, -1);
      out.push_back(name ? name : "");
      g_free(name);
    }
    return out;
  }
  // Searches the top level only and returns the first match. On a miss the test is marked as
  // failed but goes on, and the returned iter points at no row.
  GtkTreeIter row(const std::string& name) {
    GtkTreeModel* m = model->gobj_model();
    GtkTreeIter it;
    for (bool ok = gtk_tree_model_get_iter_first(m, &it); ok; ok = gtk_tree_model_iter_next(m, &it)) {
      char* n = nullptr;
      gtk_tree_model_get(m, &it, ListModel::FILENAME, &n, -1);
      bool match = n && name == n;
      g_free(n);
      if (match) return it;
    }
    ADD_FAILURE() << "no row " << name;
    return it;
  }
};

void sort(const Glib::RefPtr<ListModel>& model, int column, GtkSortType order) {
  gtk_tree_sortable_set_sort_column_id(GTK_TREE_SORTABLE(model->gobj_model()), column, order);
}

}  // namespace

TEST(ListModel, TheFourColumnsSortWithFoldersFirst) {
  // Name order comes from the collation rules of the locale, so the orders expected below hold
  // only with this one. Where it is not installed the test stops here.
  ASSERT_TRUE(std::setlocale(LC_ALL, "en_US.UTF-8"));
  std::string folder = make_folder("sorting");
  const time_t base = 1700000000;
  struct F {
    const char* name;
    size_t size;
    // Minutes added to base, not taken from it: the larger the number, the newer the file. "zebra"
    // with 6 gets base + 360 seconds and is the newest file.
    int age;
  } files[] = {{"file10.txt", 5, 1}, {"file9.txt", 50, 2},   {"file1.txt", 500, 3},
               {"Äpfel.png", 40, 4}, {"apple.pdf", 4000, 5}, {"zebra", 400, 6}};
  for (const auto& f : files) {
    write_file(folder + "/" + f.name, std::string(f.size, 'x'));
    FilesCoreTest::set_mtime(folder + "/" + f.name, base + f.age * 60);
  }
  for (const char* d : {"dir10", "dir2"}) g_mkdir((folder + "/" + d).c_str(), 0755);
  // Both folders are newer than the newest file, at base + 360, and dir2 is newer than dir10, so
  // by date they have an order of their own.
  FilesCoreTest::set_mtime(folder + "/dir10", base + 900);
  FilesCoreTest::set_mtime(folder + "/dir2", base + 1000);

  Bound b;
  int changed = 0;
  // The plus turns the captureless lambda into the plain function pointer that G_CALLBACK needs,
  // so the counter travels as user data. It is connected before the load, so a signal sent while
  // loading would count too.
  g_signal_connect(b.model->gobj_model(), "sort-column-changed",
                   G_CALLBACK(+[](GtkTreeSortable*, gpointer n) { ++*static_cast<int*>(n); }), &changed);
  b.load(folder);
  // Names: numbers by value, "Ä" where the locale files it rather than after "z".
  EXPECT_EQ(b.names(), (std::vector<std::string>{"dir2", "dir10", "Äpfel.png", "apple.pdf", "file1.txt",
                                                 "file9.txt", "file10.txt", "zebra"}));
  // The files go by bytes: 5, 40, 50, 400, 500, 4000. The folders stay in front and in name order.
  sort(b.model, ListModel::SIZE, GTK_SORT_ASCENDING);
  EXPECT_EQ(b.names(), (std::vector<std::string>{"dir2", "dir10", "file10.txt", "Äpfel.png", "file9.txt",
                                                 "zebra", "file1.txt", "apple.pdf"}));
  // Turning the order leaves folders in front but does turn them among themselves: dir2 at base +
  // 1000 comes before dir10 at base + 900. Files follow from zebra at + 360 down to file10.txt at
  // + 60.
  sort(b.model, ListModel::MODIFIED, GTK_SORT_DESCENDING);
  EXPECT_EQ(b.names(), (std::vector<std::string>{"dir2", "dir10", "zebra", "apple.pdf", "Äpfel.png",
                                                 "file1.txt", "file9.txt", "file10.txt"}));
  sort(b.model, ListModel::TYPE, GTK_SORT_ASCENDING);
  std::vector<std::string> types;
  for (const auto& name : b.names()) {
    GtkTreeIter it = b.row(name);
    char* type = nullptr;
    gtk_tree_model_get(b.model->gobj_model(), &it, ListModel::TYPE, &type, -1);
    types.push_back(type ? type : "");
    g_free(type);
  }
  // Positions 0 and 1 are the folders, so the first pair compared is 2 and 3, the first two files.
  // Only the order of neighbouring descriptions is checked, not their wording.
  for (size_t i = 3; i < types.size(); ++i)
    EXPECT_LE(g_utf8_collate(types[i - 1].c_str(), types[i].c_str()), 0) << i;
  sort(b.model, ListModel::FILENAME, GTK_SORT_DESCENDING);
  EXPECT_EQ(b.names(), (std::vector<std::string>{"dir10", "dir2", "zebra", "file10.txt", "file9.txt",
                                                 "file1.txt", "apple.pdf", "Äpfel.png"}));
  // One signal for each of the four sorts above and none from the load. Asking again for the
  // column and order already in force sends nothing, as the next check shows.
  EXPECT_EQ(changed, 4);
  sort(b.model, ListModel::FILENAME, GTK_SORT_DESCENDING);
  EXPECT_EQ(changed, 4);

  // Files arriving into a sorted model land in their place.
  write_file(folder + "/file5.txt");
  ASSERT_TRUE(run_until([&] { return b.names().size() == 9; }));
  // The order is still by name, descending: dir10, dir2, zebra, file10.txt and file9.txt take
  // positions 0 to 4, so file5.txt belongs at 5.
  EXPECT_EQ(b.names()[5], "file5.txt");
}

TEST(ListModel, OutsideChangesReachTheRows) {
  std::string folder = make_folder("follow");
  write_file(folder + "/b-file", "1");
  write_file(folder + "/c-file", "1");
  Bound b;
  b.load(folder);
  write_file(folder + "/a-file");
  ASSERT_TRUE(run_until([&] { return b.names().size() == 3; }));
  EXPECT_EQ(b.names().front(), "a-file");

  // A rename moves the row into its new place; a deleted file's row goes.
  int reordered_or_inserted = 0;
  // Connected only after a-file has arrived, so the count covers the rename alone. Exactly one
  // insertion is expected: the renamed file must not come in twice.
  g_signal_connect(
      b.model->gobj_model(), "row-inserted",
      G_CALLBACK(+[](GtkTreeModel*, GtkTreePath*, GtkTreeIter*, gpointer n) { ++*static_cast<int*>(n); }),
      &reordered_or_inserted);
  ASSERT_EQ(g_rename((folder + "/c-file").c_str(), (folder + "/0-file").c_str()), 0);
  ASSERT_TRUE(run_until([&] { return b.names() == std::vector<std::string>{"0-file", "a-file", "b-file"}; }));
  EXPECT_EQ(reordered_or_inserted, 1);
  g_unlink((folder + "/a-file").c_str());
  ASSERT_TRUE(run_until([&] { return b.names() == std::vector<std::string>{"0-file", "b-file"}; }));

  // Appending 18 characters to the one byte already there gives the 19 bytes waited for below.
  FILE* f = std::fopen((folder + "/b-file").c_str(), "ab");
  std::fputs("grown to some size", f);
  std::fclose(f);
  // The iter is taken once and read again on every turn of the wait, so the change has to update
  // this row in place. A size change does not move it either, as the rows are sorted by name.
  GtkTreeIter it = b.row("b-file");
  ASSERT_TRUE(run_until([&] {
    char* size = nullptr;
    gtk_tree_model_get(b.model->gobj_model(), &it, ListModel::SIZE, &size, -1);
    bool grown = size && std::string(size) == "19 bytes";
    g_free(size);
    return grown;
  }));
  GObject* in_column = nullptr;
  // Reading an object column hands out a new reference, which is why it is released at the end.
  // The object must be the very one file_for_iter returns, not an equal one.
  gtk_tree_model_get(b.model->gobj_model(), &it, ListModel::FILE_COLUMN, &in_column, -1);
  ASSERT_TRUE(in_column);
  EXPECT_EQ(in_column, G_OBJECT(b.model->file_for_iter(&it)->gobj()));
  g_object_unref(in_column);
}

TEST(ListModel, SubFoldersLoadAndUnloadWithPlaceholderRows) {
  std::string folder = make_folder("tree");
  g_mkdir((folder + "/full").c_str(), 0755);
  g_mkdir((folder + "/empty").c_str(), 0755);
  write_file(folder + "/full/inner-1");
  write_file(folder + "/full/inner-2");
  write_file(folder + "/plain");
  Bound b;
  // Switched on before the load, so the folder rows arrive with a placeholder child while the
  // plain file has none.
  b.model->set_has_child(true);
  b.load(folder);
  EXPECT_EQ(b.names(), (std::vector<std::string>{"empty", "full", "plain"}));
  GtkTreeModel* m = b.model->gobj_model();
  // These iters are used for the rest of the test, while children come and go beneath them, so
  // they must stay valid as long as their own row exists.
  GtkTreeIter full = b.row("full"), empty = b.row("empty"), plain = b.row("plain");
  EXPECT_EQ(b.names(&full), std::vector<std::string>{""});
  EXPECT_FALSE(gtk_tree_model_iter_has_child(m, &plain));
  GtkTreeIter placeholder;
  ASSERT_TRUE(gtk_tree_model_iter_children(m, &placeholder, &full));
  EXPECT_FALSE(b.model->file_for_iter(&placeholder));

  // Loads the directory of a row and returns it once its files are in. The model only creates the
  // directory; load_below connects it and starts it. Each path is passed as a copy, so freeing the
  // C path afterwards is fine.
  auto load_under = [&](GtkTreeIter& row) {
    GtkTreePath* path = gtk_tree_model_get_path(m, &row);
    std::shared_ptr<DirectoryAsync> sub;
    bool ok = b.model->load_subdirectory(Gtk::TreeModel::Path(path, true), sub);
    EXPECT_TRUE(ok);
    // The refused second call gets the same sub, and must leave it alone, because it is still
    // loaded and returned below.
    EXPECT_FALSE(b.model->load_subdirectory(Gtk::TreeModel::Path(path, true), sub)) << "loaded twice";
    gtk_tree_path_free(path);
    if (!ok) return sub;
    EXPECT_TRUE(b.load_below(sub));
    return sub;
  };
  auto full_dir = load_under(full);
  EXPECT_EQ(b.names(&full), (std::vector<std::string>{"inner-1", "inner-2"}));
  auto empty_dir = load_under(empty);
  // A loaded folder without files keeps its placeholder, so the row still has a child.
  EXPECT_EQ(b.names(&empty), std::vector<std::string>{""});
  GtkTreeIter child;
  ASSERT_TRUE(gtk_tree_model_iter_children(m, &child, &full));
  GtkTreeIter parent;
  ASSERT_TRUE(gtk_tree_model_iter_parent(m, &parent, &child));
  EXPECT_EQ(b.model->file_for_iter(&parent), b.model->file_for_iter(&full));

  // The last file of a loaded sub-folder going leaves the placeholder behind.
  g_unlink((folder + "/full/inner-1").c_str());
  g_unlink((folder + "/full/inner-2").c_str());
  ASSERT_TRUE(run_until([&] { return b.names(&full) == std::vector<std::string>{""}; }));
  write_file(folder + "/full/inner-3");
  // The list must be exactly inner-3: the first file to arrive takes the placeholder's place
  // instead of joining it.
  ASSERT_TRUE(run_until([&] { return b.names(&full) == std::vector<std::string>{"inner-3"}; }));

  std::vector<std::shared_ptr<DirectoryAsync>> unloaded;
  // Declared after the vector its handler writes to, so it is destroyed first, while the model in
  // b outlives both.
  Halcyra::ScopedConnection c;
  c = b.model->signal_subdirectory_unloaded().connect([&](const auto& d) { unloaded.push_back(d); });
  // Unloading works once per load: the second call finds nothing loaded, and a plain file has
  // nothing to unload. The refused calls send no signal either, which the count of one below
  // confirms.
  EXPECT_TRUE(b.model->unload_subdirectory(&full));
  EXPECT_FALSE(b.model->unload_subdirectory(&full));
  EXPECT_FALSE(b.model->unload_subdirectory(&plain));
  EXPECT_EQ(b.names(&full), std::vector<std::string>{""});
  ASSERT_EQ(unloaded.size(), 1u);
  EXPECT_EQ(unloaded[0], full_dir);
  // Its files are no longer rows of the model.
  GtkTreeIter gone;
  EXPECT_FALSE(b.model->get_first_iter_for_file(
      GOF::File::get(Gio::File::create_for_path(folder + "/full/inner-3")), &gone));

  // Removing a folder row drops what was loaded under it too.
  g_rmdir((folder + "/empty").c_str());
  // No unload is asked for here; removing the row has to send the signal itself. The earlier
  // unload of "full" is the first entry, so this one is the second.
  ASSERT_TRUE(run_until([&] { return b.names() == std::vector<std::string>{"full", "plain"}; }));
  ASSERT_EQ(unloaded.size(), 2u);
  EXPECT_EQ(unloaded[1], empty_dir);
}

TEST(ListModel, ClearEmptiesTheModelAndAFileIsOnlyAddedOnce) {
  std::string folder = make_folder("clear");
  for (const char* n : {"x", "y"}) write_file(folder + "/" + n);
  Bound b;
  b.load(folder);
  auto x = GOF::File::get(Gio::File::create_for_path(folder + "/x"));
  // The load has already added x, so this is refused and the count stays at two.
  EXPECT_FALSE(b.model->add_file(x, b.dir));
  EXPECT_EQ(b.model->top_level_count(), 2);
  Gtk::TreeModel::Path first;
  first.push_back(0);
  EXPECT_EQ(b.model->file_for_path(first), x);
  b.model->clear();
  EXPECT_EQ(b.model->top_level_count(), 0);
  // After clear the model no longer knows x: removing it fails, and adding it again succeeds,
  // which it would not if a record of the file were left behind.
  EXPECT_FALSE(b.model->remove_file(x, b.dir));
  EXPECT_TRUE(b.model->add_file(x, b.dir));
}

// Views ask for rows by position after walking them: what a walk or an earlier ask found must never
// answer for a row that moved, came or went since.
TEST(ListModel, RowsByPositionFollowEveryChange) {
  std::string folder = make_folder("positions");
  for (const char* n : {"b", "d", "f", "h"}) write_file(folder + "/" + n);
  g_mkdir((folder + "/sub").c_str(), 0755);
  write_file(folder + "/sub/inner");
  Bound b;
  b.model->set_has_child(true);
  b.load(folder);
  GtkTreeModel* m = b.model->gobj_model();
  // The names at each position, asked in order (`forward`) or from the last (the view's other asks);
  // one past the end is no row.
  auto at_positions = [&](bool forward) {
    // Results are stored by position, not in the order asked, so both directions compare directly
    // with a walk. With five rows the backward pass asks for 4 first and 0 last.
    const int n = gtk_tree_model_iter_n_children(m, nullptr);
    std::vector<std::string> out(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
      const int i = forward ? k : n - 1 - k;
      GtkTreeIter it;
      GtkTreePath* path = gtk_tree_path_new_from_indices(i, -1);
      EXPECT_TRUE(gtk_tree_model_get_iter(m, &it, path)) << i;
      gtk_tree_path_free(path);
      out[static_cast<size_t>(i)] = b.model->file_for_iter(&it)->get_display_name();
    }
    GtkTreeIter past;
    GtkTreePath* path = gtk_tree_path_new_from_indices(n, -1);
    // Index n is one past the last row, for example 5 when the rows are 0 to 4, and must be
    // refused even right after row n - 1 was found.
    EXPECT_FALSE(gtk_tree_model_get_iter(m, &past, path));
    gtk_tree_path_free(path);
    return out;
  };
  auto check = [&](const char* after) {
    SCOPED_TRACE(after);
    // Walked first, as a view builds its items; then asked by position both ways, twice.
    const auto walked = b.names();
    EXPECT_EQ(at_positions(true), walked);
    EXPECT_EQ(at_positions(false), walked);
    // The forward pass is repeated after the backward one, so that anything remembered from either
    // direction has to give the right answer too.
    EXPECT_EQ(at_positions(true), walked);
  };
  check("the load");

  struct Change {
    const char* what;
    std::function<void()> make;
    std::vector<std::string> expected;
  };
  // The steps run in this order on one model, and each expected list builds on the one before: h
  // becomes a in the second, d goes in the third. The folder stays in front even when the order is
  // turned.
  const std::vector<Change> changes = {
      {"a file added in the middle", [&] { write_file(folder + "/e"); }, {"sub", "b", "d", "e", "f", "h"}},
      {"a file renamed to the front",
       [&] { ASSERT_EQ(g_rename((folder + "/h").c_str(), (folder + "/a").c_str()), 0); },
       {"sub", "a", "b", "d", "e", "f"}},
      {"a file removed", [&] { g_unlink((folder + "/d").c_str()); }, {"sub", "a", "b", "e", "f"}},
      {"the order turned", [&] { sort(b.model, ListModel::FILENAME, GTK_SORT_DESCENDING); },
       {"sub", "f", "e", "b", "a"}},
  };
  for (const auto& change : changes) {
    change.make();
    // File changes reach the model through the main loop, so the rows are polled until they match;
    // the sort takes effect at once.
    ASSERT_TRUE(run_until([&] { return b.names() == change.expected; })) << change.what;
    check(change.what);
  }

  // A sub-folder's rows are positions of their own.
  GtkTreeIter sub = b.row("sub");
  GtkTreePath* sub_path = gtk_tree_model_get_path(m, &sub);
  std::shared_ptr<DirectoryAsync> sub_dir;
  ASSERT_TRUE(b.model->load_subdirectory(Gtk::TreeModel::Path(sub_path, true), sub_dir));
  ASSERT_TRUE(b.load_below(sub_dir));
  GtkTreeIter inner;
  // Appending an index changes a path in place, so a copy is extended and sub_path keeps naming
  // the folder. As "sub" is the first row, the copy becomes 0:0.
  GtkTreePath* inner_path = gtk_tree_path_copy(sub_path);
  gtk_tree_path_append_index(inner_path, 0);
  ASSERT_TRUE(gtk_tree_model_get_iter(m, &inner, inner_path));
  EXPECT_EQ(b.model->file_for_iter(&inner)->get_display_name(), "inner");
  gtk_tree_path_free(inner_path);
  gtk_tree_path_free(sub_path);
  // Rows loaded under "sub" must not shift or add to the top-level positions.
  check("a sub-folder loaded");
}
