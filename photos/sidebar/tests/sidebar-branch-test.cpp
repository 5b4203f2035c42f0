// The branch model on its own: order at every level, the signals and their order, hiding while
// empty, and the queries.
#include <gtest/gtest.h>

#include "photos/sidebar/tests/test-entries.h"

namespace {

using namespace SidebarTest;
using EntryPtr = SidebarBranch::EntryPtr;

// The shared pointer stays with the test, so an entry can still be asked about, or grafted again,
// after the branch has let it go. Entries made without a key all have key 0.
std::shared_ptr<NamedEntry> entry(const std::string& name, int key = 0) {
  return std::make_shared<NamedEntry>(name, key);
}

// Every signal of a branch as a line: "added A", "removed A", "moved A", "reparented A from R",
// "reordered R", "shown 1".
class Recorder {
 public:
  // The handlers hold `this` and are not disconnected here, so a recorder must stay at its address
  // and be alive whenever its branch signals. It lists nothing from before its construction: tests
  // that set up a tree first make it after their grafts.
  explicit Recorder(SidebarBranch& branch) {
    branch.signal_entry_added().connect([this](const EntryPtr& e) { add("added " + e->to_string()); });
    branch.signal_entry_removed().connect([this, &branch](const EntryPtr& e) {
      // The entry is already out of the branch when it is reported.
      add("removed " + e->to_string() + (branch.has_entry(*e) ? " (still in)" : ""));
    });
    branch.signal_entry_moved().connect([this](const EntryPtr& e) { add("moved " + e->to_string()); });
    branch.signal_entry_reparented().connect([this](const EntryPtr& e, const EntryPtr& old_parent) {
      add("reparented " + e->to_string() + " from " + old_parent->to_string());
    });
    branch.signal_children_reordered().connect([this](const EntryPtr& e) { add("reordered " + e->to_string()); });
    branch.signal_show_branch().connect([this](bool shown) { add("shown " + std::to_string(shown)); });
  }
  // Empties the list as it returns it, so each check compares exactly the lines since the previous
  // one, in their order.
  std::vector<std::string> take() { return std::exchange(lines_, {}); }

 private:
  void add(const std::string& line) { lines_.push_back(line); }
  std::vector<std::string> lines_;
};

// A missing list and an empty one both give no names. Where the difference matters, as for a leaf,
// the test asks has_value() itself.
std::vector<std::string> names(const std::optional<std::vector<EntryPtr>>& entries) {
  std::vector<std::string> result;
  if (entries)
    for (const auto& e : *entries) result.push_back(e->to_string());
  return result;
}

using Lines = std::vector<std::string>;

TEST(SidebarBranch, OptionFlagsAreTheirOwnBits) {
  // The values combine bits: 3 sets hiding and opening on a new child together, 4 expanding to the
  // first child and 8 opening groupings. So 11, which is 8 + 3, has all but expanding to the first
  // child, and 7, which is 4 + 3, all but opening groupings.
  const struct {
    unsigned value;
    bool hide, auto_open, expand_first, open_grouping;
  } cases[] = {{0, false, false, false, false}, {3, true, true, false, false},
               {7, true, true, true, false},    {4, false, false, true, false},
               {11, true, true, false, true},   {8, false, false, false, true}};
  for (const auto& c : cases) {
    SidebarBranchOptions options{c.value};
    EXPECT_EQ(options.is_hide_if_empty(), c.hide) << c.value;
    EXPECT_EQ(options.is_auto_open_on_new_child(), c.auto_open) << c.value;
    EXPECT_EQ(options.is_startup_expand_to_first_child(), c.expand_first) << c.value;
    EXPECT_EQ(options.is_startup_open_grouping(), c.open_grouping) << c.value;
  }
}

TEST(SidebarBranch, HideIfEmptyShowsBeforeTheFirstEntryAndHidesAfterTheLastGoes) {
  SidebarBranch branch(entry("R"), {SidebarBranchOptions::HIDE_IF_EMPTY}, by_key);
  EXPECT_FALSE(branch.get_show_branch());
  Recorder recorder(branch);
  auto a = entry("A"), a1 = entry("A1");
  branch.graft(*branch.get_root(), a);
  branch.graft(*a, a1);
  // The order is part of the contract: whoever builds rows from these signals needs the root's row
  // before the first child arrives. The second graft adds no further "shown 1", as the branch is
  // no longer empty.
  EXPECT_EQ(recorder.take(), (Lines{"shown 1", "added A", "added A1"}));
  EXPECT_TRUE(branch.get_show_branch());

  // A grandchild goes while its parent stays: the branch stays shown.
  branch.prune(*a1);
  EXPECT_EQ(recorder.take(), (Lines{"removed A1"}));
  EXPECT_TRUE(branch.get_show_branch());
  branch.prune(*a);
  // The mirror of the first graft: the entry is reported while the branch still counts as shown,
  // and the hiding comes last.
  EXPECT_EQ(recorder.take(), (Lines{"removed A", "shown 0"}));
  EXPECT_FALSE(branch.get_show_branch());

  // A plain branch is shown from the start and stays so when empty.
  SidebarBranch plain(entry("P"), {}, by_key);
  EXPECT_TRUE(plain.get_show_branch());
  auto b = entry("B");
  plain.graft(*plain.get_root(), b);
  plain.prune(*b);
  EXPECT_TRUE(plain.get_show_branch());
}

TEST(SidebarBranch, PruneTakesTheSubtreeDeepestFirstAndItsEntriesCanComeBack) {
  SidebarBranch branch(entry("R"), {}, by_key);
  // The tree is R over A and Z, A over B and C, and B over D. Keys only have to order siblings, so
  // they repeat between levels.
  auto a = entry("A", 1), b = entry("B", 1), c = entry("C", 2), d = entry("D", 1), z = entry("Z", 2);
  branch.graft(*branch.get_root(), a);
  branch.graft(*branch.get_root(), z);
  branch.graft(*a, b);
  branch.graft(*a, c);
  branch.graft(*b, d);
  Recorder recorder(branch);
  branch.prune(*a);
  // Children go before their parent and siblings in their order: below A comes B, whose child D
  // goes first, then B, then C, and A last. A listener can thus drop each row when it no longer
  // has rows below it.
  EXPECT_EQ(recorder.take(), (Lines{"removed D", "removed B", "removed C", "removed A"}));
  for (const auto& e : {a, b, c, d}) EXPECT_FALSE(branch.has_entry(*e)) << e->name;
  EXPECT_TRUE(branch.has_entry(*z));
  EXPECT_EQ(names(branch.get_children(*branch.get_root())), (Lines{"Z"}));

  // A comes back without its former children. D, once two levels below A, can now sit directly
  // under it, and B and C stay out.
  branch.graft(*branch.get_root(), a);
  branch.graft(*a, d);
  EXPECT_EQ(names(branch.get_children(*branch.get_root())), (Lines{"A", "Z"}));
  EXPECT_EQ(names(branch.get_children(*a)), (Lines{"D"}));
}

TEST(SidebarBranch, QueriesOfLeavesAndTheRoot) {
  SidebarBranch branch(entry("R"), {}, by_key);
  auto a = entry("A", 1), b = entry("B", 2), c = entry("C", 3);
  // Grafted as C, A, B, so that the order A, B, C found below can come only from the keys.
  for (const auto& e : {c, a, b}) branch.graft(*branch.get_root(), e);

  EXPECT_TRUE(branch.has_entry(*branch.get_root()));
  EXPECT_EQ(branch.get_child_count(*a), 0);
  // A leaf has no list at all rather than an empty one, so callers must test the optional before
  // they read it.
  EXPECT_FALSE(branch.get_children(*a).has_value());
  EXPECT_EQ(branch.get_child_count(*branch.get_root()), 3);
  EXPECT_EQ(names(branch.get_children(*branch.get_root())), (Lines{"A", "B", "C"}));
  EXPECT_EQ(branch.get_parent(*branch.get_root()), nullptr);
  EXPECT_EQ(branch.get_previous_sibling(*branch.get_root()), nullptr);
  EXPECT_EQ(branch.get_next_sibling(*branch.get_root()), nullptr);
  EXPECT_EQ(branch.get_parent(*b), branch.get_root());
  EXPECT_EQ(branch.get_previous_sibling(*b), a);
  EXPECT_EQ(branch.get_next_sibling(*b), c);
  EXPECT_EQ(branch.get_previous_sibling(*a), nullptr);
  EXPECT_EQ(branch.get_next_sibling(*c), nullptr);
  // The search follows the sorted order, not the order of grafting: the keys are 1, 2, 3, and the
  // first one above 1 belongs to B although C was grafted earlier. No key is above 5, which gives
  // null.
  EXPECT_EQ(branch.find_first_child(*branch.get_root(), [](SidebarEntry& e) { return key_of(e) > 1; }), b);
  EXPECT_EQ(branch.find_first_child(*branch.get_root(), [](SidebarEntry& e) { return key_of(e) > 5; }), nullptr);
}

TEST(SidebarBranch, ReorderSignalsOnlyAChangedPlace) {
  SidebarBranch branch(entry("R"), {}, by_key);
  auto a = entry("A", 1), b = entry("B", 2), c = entry("C", 3);
  for (const auto& e : {a, b, c}) branch.graft(*branch.get_root(), e);
  Recorder recorder(branch);

  b->key = 2;
  // Changing a key does nothing to the order by itself; the branch looks at it again when
  // reorder() is called. Here the key is the same as before, so there is nothing to signal.
  branch.reorder(*b);
  a->key = 0;  // a new key, the same place
  branch.reorder(*a);
  EXPECT_EQ(recorder.take(), Lines{});

  // With keys 9, 2 and 3, A goes from the front to behind C, a real change of place and therefore
  // one signal.
  a->key = 9;
  branch.reorder(*a);
  EXPECT_EQ(recorder.take(), (Lines{"moved A"}));
  EXPECT_EQ(names(branch.get_children(*branch.get_root())), (Lines{"B", "C", "A"}));
  EXPECT_EQ(branch.get_previous_sibling(*a), c);
}

TEST(SidebarBranch, ReorderingAndComparatorChangesSignalEachLevelInTheirOrder) {
  SidebarBranch empty(entry("E"), {}, by_key);
  Recorder empty_recorder(empty);
  // The root alone has no children to sort, so not even its own level is reported.
  empty.reorder_all();
  EXPECT_EQ(empty_recorder.take(), Lines{});

  SidebarBranch branch(entry("R"), {}, by_key);
  auto a = entry("A", 1), b = entry("B", 2), a1 = entry("A1", 1), a2 = entry("A2", 2);
  branch.graft(*branch.get_root(), a);
  branch.graft(*branch.get_root(), b);
  branch.graft(*a, a1);
  branch.graft(*a, a2);
  Recorder recorder(branch);

  // Bottom-up.
  branch.reorder_all();
  // Unlike reorder(), this reports a level even when its order stays the same. B, A1 and A2 have
  // no children and give no line.
  EXPECT_EQ(recorder.take(), (Lines{"reordered A", "reordered R"}));
  branch.reorder_children(*a, false);
  EXPECT_EQ(recorder.take(), (Lines{"reordered A"}));

  // Top-down, every level re-sorted by the new comparator.
  branch.change_all_comparators(by_name_descending);
  // A's level comes after the root's here, the reverse of reorder_all() above.
  EXPECT_EQ(recorder.take(), (Lines{"reordered R", "reordered A"}));
  EXPECT_EQ(names(branch.get_children(*branch.get_root())), (Lines{"B", "A"}));
  EXPECT_EQ(names(branch.get_children(*a)), (Lines{"A2", "A1"}));

  // Later grafts still take the default comparator for their own children.
  auto c = entry("C", 1), c1 = entry("C1", 2), c2 = entry("C2", 1);
  branch.graft(*branch.get_root(), c);
  branch.graft(*c, c1);
  branch.graft(*c, c2);
  EXPECT_EQ(names(branch.get_children(*c)), (Lines{"C2", "C1"}));

  branch.change_comparator(*a, false, by_key);
  // The keys 1 and 2 put A1 first again, after the descending names had put A2 there.
  EXPECT_EQ(names(branch.get_children(*a)), (Lines{"A1", "A2"}));
}

TEST(SidebarBranch, AGraftsOwnComparatorOrdersItsChildrenOnly) {
  SidebarBranch branch(entry("R"), {}, by_key);
  auto a = entry("A", 1), b = entry("B", 2);
  branch.graft(*branch.get_root(), b);
  branch.graft(*branch.get_root(), a, by_name_descending);
  for (const auto& name : {"X", "Z", "Y"}) branch.graft(*a, entry(name));
  // The comparator given with A does not decide A's own place: descending names would put B first,
  // while the keys 1 and 2 of the root's level give A, B. Below A the children all have key 0 and
  // follow their names downwards.
  EXPECT_EQ(names(branch.get_children(*branch.get_root())), (Lines{"A", "B"}));
  EXPECT_EQ(names(branch.get_children(*a)), (Lines{"Z", "Y", "X"}));
}

TEST(SidebarBranch, ReparentMovesTheSubtreeAndNamesTheOldParent) {
  SidebarBranch branch(entry("R"), {SidebarBranchOptions::HIDE_IF_EMPTY}, by_key);
  auto a = entry("A", 1), b = entry("B", 2), x = entry("X", 5), x1 = entry("X1"), b1 = entry("B1", 9);
  branch.graft(*branch.get_root(), a);
  branch.graft(*branch.get_root(), b);
  branch.graft(*b, b1);
  branch.graft(*a, x);
  branch.graft(*x, x1);
  Recorder recorder(branch);
  // The new parent comes first, the entry to move second.
  branch.reparent(*b, *x);
  // One signal stands for the whole move. No removal or addition is reported, nor a line for X1,
  // so a listener has to carry the subtree along itself.
  EXPECT_EQ(recorder.take(), (Lines{"reparented X from A"}));
  EXPECT_EQ(branch.get_parent(*x), b);
  // X takes its place by the new parent's order: its key 5 comes before the 9 of B1.
  EXPECT_EQ(names(branch.get_children(*b)), (Lines{"X", "B1"}));
  EXPECT_EQ(names(branch.get_children(*x)), (Lines{"X1"}));
  // The old parent is left empty, and nothing is hidden.
  EXPECT_EQ(branch.get_child_count(*a), 0);
  EXPECT_TRUE(branch.get_show_branch());
}

TEST(SidebarBranch, SiblingsTheComparatorCallsEqualKeepTheirOrderOfArrival) {
  SidebarBranch branch(entry("R"), {}, [](SidebarEntry& a, SidebarEntry& b) { return key_of(a) - key_of(b); });
  auto a = entry("A", 1), b = entry("B", 1), c = entry("C", 0);
  for (const auto& e : {a, b, c}) branch.graft(*branch.get_root(), e);
  EXPECT_EQ(names(branch.get_children(*branch.get_root())), (Lines{"C", "A", "B"}));
  // A has the same key as B, so taking A out and putting it back behind its equals would give C,
  // B, A. An entry has to keep its place among equals.
  branch.reorder(*a);
  EXPECT_EQ(names(branch.get_children(*branch.get_root())), (Lines{"C", "A", "B"}));
}

TEST(SidebarBranchDeathTest, MisuseEndsTheProgram) {
  // In this style the child process starts the test program afresh and runs this test up to the
  // checked statement, instead of going on from a fork of a process that may have threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  SidebarBranch branch(entry("R"), {}, by_key);
  auto a = entry("A");
  branch.graft(*branch.get_root(), a);
  // Each of these statements runs in a child process, so the branch here is unchanged and the next
  // check again starts with A grafted once. The empty pattern accepts any output.
  EXPECT_DEATH(branch.prune(*branch.get_root()), "");
  EXPECT_DEATH(branch.graft(*branch.get_root(), a), "");
  EXPECT_DEATH(branch.prune(*entry("stranger")), "");
}

}  // namespace
