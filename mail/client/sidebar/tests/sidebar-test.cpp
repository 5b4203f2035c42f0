// The generic sidebar: the branch model and its signals, and the tree view that mirrors grafted
// branches, in a window under the test display.
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include "mail/client/sidebar/sidebar-grouping.h"
#include "mail/client/sidebar/sidebar-tree.h"
#include "tests/support/gtk-input.h"
#include "tests/support/log-capture.h"
#include "tests/support/main-loop.h"

namespace {

using Sidebar::Branch;

// A plain selectable entry with a name and a count.
class Item : public Sidebar::SelectableEntry, public Sidebar::EmphasizableEntry {
 public:
  explicit Item(std::string name, int count = 0) : name_(std::move(name)), count_(count) {}
  std::string get_sidebar_name() const override { return name_; }
  std::optional<std::string> get_sidebar_tooltip() const override { return std::nullopt; }
  std::optional<std::string> get_sidebar_icon() const override { return "folder"; }
  int get_count() const override { return count_; }
  std::string to_string() const override { return name_; }
  bool is_emphasized() const override { return bold_; }
  // The name changes before the signal goes out, because the tree reads it from the entry and not
  // from the signal.
  void set(std::string name) {
    name_ = std::move(name);
    signal_sidebar_name_changed().emit(name_);
  }
  // Signals even when the count stays the same, which the test of notifications without a change
  // depends on.
  void set_count(int count) {
    count_ = count;
    signal_sidebar_count_changed().emit(count);
  }
  void set_bold(bool bold) {
    bold_ = bold;
    signal_is_emphasized_changed().emit(bold);
  }

 private:
  std::string name_;
  int count_;
  bool bold_ = false;
};

int by_name(const Sidebar::Entry& a, const Sidebar::Entry& b) { return a.get_sidebar_name().compare(b.get_sidebar_name()); }

std::shared_ptr<Item> item(const std::string& name, int count = 0) { return std::make_shared<Item>(name, count); }

// Records a branch's signals as "added X", "removed X", ...
struct Recorder {
  // The handlers hold this object's address, so a recorder must stay where it was made. Names are
  // read when a signal arrives, so an entry renamed from A to Z is logged as Z.
  explicit Recorder(Branch& branch) {
    c += branch.signal_entry_added().connect([this](const auto& e) { log.push_back("added " + e->to_string()); });
    c += branch.signal_entry_removed().connect([this](const auto& e) { log.push_back("removed " + e->to_string()); });
    c += branch.signal_entry_moved().connect([this](const auto& e) { log.push_back("moved " + e->to_string()); });
    c += branch.signal_children_reordered().connect([this](const auto& e) { log.push_back("reordered " + e->to_string()); });
    c += branch.signal_entry_reparented().connect(
        [this](const auto& e, const auto& old) { log.push_back("reparented " + e->to_string() + " from " + old->to_string()); });
    c += branch.signal_show_branch().connect([this](bool shown) { log.push_back(shown ? "shown" : "hidden"); });
  }
  std::vector<std::string> log;
  Halcyra::Connections c;
};

// Builds A under the root, B and C under A, and D under B, then prunes A with everything below it.
TEST(SidebarBranch, PruningAnnouncesDescendantsFirstAndHideIfEmptyFollowsTheRoot) {
  auto root = item("root"), a = item("A"), b = item("B"), c = item("C"), d = item("D");
  Branch branch(root, Branch::Options::HIDE_IF_EMPTY, by_name);
  // An empty branch with this option starts out hidden; the recorder is attached afterwards and so
  // sees the later change to shown.
  EXPECT_FALSE(branch.get_show_branch());
  Recorder r(branch);
  branch.graft(root, a);
  branch.graft(a, c);
  branch.graft(a, b);
  branch.graft(b, d);
  // Shown comes before the first added, so a tree that mirrors the branch has the root's row in
  // place when the child's row is asked for.
  EXPECT_EQ(r.log, (std::vector<std::string>{"shown", "added A", "added C", "added B", "added D"}));
  // B was grafted after C but ranks before it, so the comparator decides the place and not the
  // order of grafting.
  EXPECT_EQ(branch.get_children(a)->front(), b);
  EXPECT_EQ(branch.get_previous_sibling(c), b);
  EXPECT_EQ(branch.get_next_sibling(c), nullptr);
  EXPECT_EQ(branch.get_parent(root), nullptr);
  // A leaf has no child list at all, rather than an empty one.
  EXPECT_FALSE(branch.get_children(d));
  EXPECT_EQ(branch.get_child_count(d), 0);
  r.log.clear();
  branch.prune(a);
  // Goes down before it goes up: D before its parent B, then C, then A. Hidden follows last, once
  // the root has no children left.
  EXPECT_EQ(r.log, (std::vector<std::string>{"removed D", "removed B", "removed C", "removed A", "hidden"}));
  for (const auto& e : {a, b, c, d}) EXPECT_FALSE(branch.has_entry(e));
  // The same objects may come back.
  branch.graft(root, a);
  EXPECT_TRUE(branch.has_entry(a));
}

TEST(SidebarBranch, ReorderingAnnouncesOnlyRealMovesAndReparentingKeepsTheSubtree) {
  auto root = item("root"), a = item("A"), b = item("B"), x = item("X");
  Branch branch(root, Branch::Options::NONE, by_name);
  branch.graft(root, a);
  branch.graft(root, b);
  branch.graft(b, x);
  Recorder r(branch);
  branch.reorder(a);
  EXPECT_TRUE(r.log.empty());
  // Renaming alone does not sort the entry again; the reorder call does, and now Z ranks behind B.
  a->set("Z");
  branch.reorder(a);
  EXPECT_EQ(r.log, (std::vector<std::string>{"moved Z"}));
  r.log.clear();
  branch.reorder_all();
  // One signal for each parent, the deeper first, and none for the leaves Z and X. It comes even
  // though the order was already right.
  EXPECT_EQ(r.log, (std::vector<std::string>{"reordered B", "reordered root"}));
  r.log.clear();
  branch.reparent(a, b);
  // X moves along with B without a signal of its own, so a listener has to carry the subtree over
  // itself, as the tree does by rebuilding the rows below.
  EXPECT_EQ(r.log, (std::vector<std::string>{"reparented B from root"}));
  EXPECT_EQ(branch.get_parent(x), b);
  EXPECT_EQ(branch.get_parent(b), a);
}

// Entries the comparator ranks alike stay two, in the order grafted.
TEST(SidebarBranch, TiesKeepBothEntriesInGraftingOrder) {
  auto root = item("root"), first = item("same"), second = item("same");
  Branch branch(root, Branch::Options::NONE, by_name);
  branch.graft(root, first);
  branch.graft(root, second);
  branch.reorder_all();
  // Shared pointers compare by identity, so the two entries are told apart although their names
  // are equal.
  EXPECT_EQ(*branch.get_children(root), (Branch::EntryList{first, second}));
}

class SidebarTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Halcyra::Test::LogCapture::install(true);
    window.add(tree);
    window.show_all();
  }
  std::vector<std::string> top_level() {
    std::vector<std::string> names;
    // These are the cells as stored, which means escaped markup and not the plain names.
    for (const auto& row : tree.get_store()->children())
      names.push_back(Glib::ustring(row[Sidebar::Tree::columns().name]).raw());
    return names;
  }
  std::shared_ptr<Branch> branch_of(const std::string& name, Branch::Options options = Branch::Options::NONE) {
    // The root is a header, which the tree shows but does not let be selected.
    return std::make_shared<Branch>(std::make_shared<Sidebar::Header>(name, false), options, by_name);
  }

  // Members are built in the order they are declared, so the toolkit is up before the window and
  // the tree are made.
  struct Toolkit {
    Toolkit() { Halcyra::Test::init_gtk(); }
  } toolkit;
  Gtk::Window window;
  Sidebar::Tree tree{{}, Gdk::ACTION_MOVE, nullptr};
};

TEST_F(SidebarTreeTest, BranchesShowInPositionOrderAndHiddenOnesComeWhenShown) {
  auto three = branch_of("three"), one = branch_of("one"), two = branch_of("two"), also_one = branch_of("also one");
  tree.graft(three, 3);
  tree.graft(one, 1);
  tree.graft(two, 2);
  tree.graft(also_one, 1);
  // Two branches share position 1, and the one grafted later comes behind the other.
  EXPECT_EQ(top_level(), (std::vector<std::string>{"one", "also one", "two", "three"}));
  EXPECT_EQ(tree.get_position_for_branch(two), 2);
  tree.prune(two);
  EXPECT_EQ(tree.get_position_for_branch(two), INT_MIN);

  auto hidden = branch_of("hidden", Branch::Options::HIDE_IF_EMPTY);
  std::vector<bool> shown;
  Halcyra::ScopedConnection c{tree.signal_branch_shown().connect([&](const auto&, bool s) { shown.push_back(s); })};
  tree.graft(hidden, 0);
  EXPECT_TRUE(tree.has_branch(hidden));
  // The hidden branch is known to the tree but has no row: the three left are one, also one and
  // three.
  EXPECT_EQ(top_level().size(), 3u);
  auto child = item("child");
  // The first child makes the branch show itself. Its root then takes the place for position 0, in
  // front, and the child's row follows from the added signal.
  hidden->graft(hidden->get_root(), child);
  EXPECT_EQ(top_level().front(), "hidden");
  EXPECT_EQ(shown, std::vector<bool>{true});
  EXPECT_TRUE(tree.has_wrapper(child));
  tree.prune_all();
  EXPECT_TRUE(top_level().empty());
}

TEST_F(SidebarTreeTest, RowsFollowTheirEntries) {
  auto branch = branch_of("head");
  auto entry = item("R&D <1>");
  branch->graft(branch->get_root(), entry);
  tree.graft(branch, 0);
  // A tree store's iterators stay valid as long as their row exists, so this one row can be read
  // again after each change.
  auto row = *tree.get_wrapper(entry)->get_iter();
  EXPECT_EQ(Glib::ustring(row[Sidebar::Tree::columns().name]), "R&amp;D &lt;1&gt;");
  EXPECT_EQ(int(row[Sidebar::Tree::columns().count]), 0);
  entry->set_bold(true);
  // The bold tags stand around the escaped name and are not escaped themselves.
  EXPECT_EQ(Glib::ustring(row[Sidebar::Tree::columns().name]), "<b>R&amp;D &lt;1&gt;</b>");
  entry->set_count(12);
  EXPECT_EQ(int(row[Sidebar::Tree::columns().count]), 12);
  entry->set("Renamed");
  EXPECT_EQ(Glib::ustring(row[Sidebar::Tree::columns().name]), "<b>Renamed</b>");
  // The badge takes only its margin without a count.
  Sidebar::CountCellRenderer renderer;
  int minimum = 0, natural = 0;
  renderer.set_counter(0);
  renderer.get_preferred_width(tree, minimum, natural);
  EXPECT_EQ(minimum, 6);
  renderer.set_counter(12);
  renderer.get_preferred_width(tree, minimum, natural);
  EXPECT_GT(minimum, 6);
}

// A notification that changes nothing leaves the row alone: each change of the store's row is a redraw
// of it, and folders tell of every refresh of their counts.
TEST_F(SidebarTreeTest, ANotificationThatChangesNothingLeavesTheRowAlone) {
  auto branch = branch_of("head");
  auto entry = item("Inbox", 3);
  branch->graft(branch->get_root(), entry);
  tree.graft(branch, 0);
  int changes = 0;
  // Connected after the graft, so the writes that first fill the row are not counted.
  Halcyra::ScopedConnection c{tree.get_store()->signal_row_changed().connect(
      [&](const Gtk::TreePath&, const Gtk::TreeIter&) { ++changes; })};
  // All three calls send their signal with the value the entry already has.
  entry->set_count(3);
  entry->set("Inbox");
  entry->set_bold(false);
  EXPECT_EQ(changes, 0);
  entry->set_count(4);
  // The count handler looks at the icon as well, but that has not changed, so one change is
  // counted and not two.
  EXPECT_EQ(changes, 1);
  entry->set("Archive");
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(int((*tree.get_wrapper(entry)->get_iter())[Sidebar::Tree::columns().count]), 4);
}

// Only the tree's own operations expand rows; keys on a grouping neither rename nor select it.
TEST_F(SidebarTreeTest, GroupingsToggleButAreNeitherSelectedNorRenamed) {
  auto branch = branch_of("head");
  auto entry = item("leaf");
  branch->graft(branch->get_root(), entry);
  tree.graft(branch, 0);
  const Gtk::TreePath head("0");
  EXPECT_FALSE(tree.row_expanded(head));
  // A direct call on the view sets no flag of the tree, so the expansion is refused; the toggle
  // below sets it and goes through.
  tree.expand_row(head, false);
  EXPECT_FALSE(tree.row_expanded(head));
  tree.toggle_branch_expansion(head, false);
  EXPECT_TRUE(tree.row_expanded(head));

  // The cursor may go to the header, but the selection function turns the row down.
  tree.set_cursor(head);
  EXPECT_FALSE(tree.is_any_selected());
  tree.grab_focus();
  GdkEvent* f2 = Halcyra::Test::new_key_event(window, GDK_KEY_PRESS, GDK_KEY_F2);
  EXPECT_TRUE(Sidebar::Tree::is_keypress_interpreted(f2->key));
  gtk_main_do_event(f2);
  gdk_event_free(f2);
  EXPECT_FALSE(tree.is_any_selected());
  // Return with nothing selected is handled and changes nothing.
  Halcyra::Test::press_key(window, GDK_KEY_Return);
  EXPECT_TRUE(tree.row_expanded(head));

  std::vector<std::shared_ptr<Sidebar::SelectableEntry>> selected;
  Halcyra::ScopedConnection c{tree.signal_entry_selected().connect([&](const auto& e) { selected.push_back(e); })};
  // The second argument asks for silence: the row becomes selected without the signal.
  EXPECT_TRUE(tree.place_cursor(entry, true));
  EXPECT_TRUE(selected.empty());
  EXPECT_TRUE(tree.is_selected(entry));
  // Removing the selected row announces it.
  std::vector<std::shared_ptr<Sidebar::SelectableEntry>> removed;
  Halcyra::ScopedConnection r{tree.signal_selected_entry_removed().connect([&](const auto& e) { removed.push_back(e); })};
  // The branch's removed signal takes the row down, and the tree announces the entry because its
  // row was selected at that moment.
  branch->prune(entry);
  ASSERT_EQ(removed.size(), 1u);
  EXPECT_EQ(removed[0], entry);
}

}  // namespace
