/*
 * Tests a list that keeps its items in comparator order, and the comparator used for files. Items
 * are shared handles, so a test can change a key after insertion and then ask the list to move
 * that item. Single items are placed by search and larger batches are merged, and the two paths
 * treat equal keys differently. Results are mostly compared as text made by `show`, while the
 * random test at the end compares handles with a stable sort.
 */
#include <giomm/file.h>
#include <giomm/init.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "photos/core/file-comparator.h"
#include "photos/core/sorted-list.h"

namespace {

// A handle with a mutable key and a tag telling equal keys apart.
struct Entry {
  int key;
  std::string tag;
};
using EntryPtr = std::shared_ptr<Entry>;

// Negative puts `a` first. The difference is taken in int before it widens, so the keys must lie
// close enough together for it to fit; here they run from 0 to 100.
int64_t by_key(const EntryPtr& a, const EntryPtr& b) { return a->key - b->key; }

EntryPtr e(int key, std::string tag = "") { return std::make_shared<Entry>(Entry{key, std::move(tag)}); }

// Writes each key with its tag attached, separated by spaces, so that "1 1z 2" tells the two items
// with key 1 apart.
std::string show(const SortedList<EntryPtr>& list) {
  std::string out;
  for (const auto& x : list) out += (out.empty() ? "" : " ") + std::to_string(x->key) + x->tag;
  return out;
}

TEST(SortedList, SingleAddsGoToTheirSortedPlace) {
  SortedList<EntryPtr> list(by_key);
  for (int k : {5, 1, 9, 3, 7}) EXPECT_TRUE(list.add(e(k)));
  EXPECT_EQ(show(list), "1 3 5 7 9");
  SortedList<EntryPtr> empty(by_key);
  auto only = e(4);
  empty.add(only);
  EXPECT_EQ(empty.index_of(only), 0);
}

TEST(SortedList, WithoutComparatorItIsAnInsertionOrderedList) {
  SortedList<EntryPtr> list;
  auto a = e(3), b = e(1), copy_of_b = e(1);
  list.add(a);
  // The batch holds 1 and then 2, yet both stay behind the 3: without a comparator nothing is
  // reordered.
  list.add_list({b, e(2)});
  EXPECT_EQ(show(list), "3 1 2");
  EXPECT_EQ(list.index_of(b), 1);
  // Identity, never an equal copy.
  EXPECT_EQ(list.index_of(copy_of_b), -1);
  // With no order to restore there is nothing to move, so the answer is false.
  EXPECT_FALSE(list.resort_item(a));
}

TEST(SortedList, BulkAddsAreStableAndExistingItemsComeFirst) {
  struct Case {
    const char* what;
    std::vector<int> existing;
    std::vector<std::pair<int, const char*>> added;
    const char* expected;
  } cases[] = {
      {"equal keys keep existing first, added in given order",
       {1, 2, 3},
       {{2, "x"}, {2, "y"}, {1, "z"}},
       "1 1z 2 2x 2y 3"},
      {"an ordered run appended", {1, 2}, {{3, ""}, {4, ""}}, "1 2 3 4"},
      {"reverse run", {}, {{4, ""}, {3, ""}, {2, ""}, {1, ""}}, "1 2 3 4"},
      {"interleaved", {1, 3, 5}, {{6, ""}, {0, ""}, {4, ""}, {2, ""}}, "0 1 2 3 4 5 6"},
  };
  for (const auto& c : cases) {
    SortedList<EntryPtr> list(by_key);
    for (int k : c.existing) list.add(e(k));
    std::vector<EntryPtr> added;
    for (auto [k, tag] : c.added) added.push_back(e(k, tag));
    // In the first row the merge puts 1z after the existing 1, and 2x and 2y after the existing 2.
    // In the last, 6 0 4 2 are given out of order and still interleave with 1 3 5.
    EXPECT_TRUE(list.add_all(added)) << c.what;
    EXPECT_EQ(show(list), c.expected) << c.what;
  }
  SortedList<EntryPtr> list(by_key);
  list.add(e(1));
  // An empty batch reports that nothing was added and leaves the list alone.
  EXPECT_FALSE(list.add_all(std::vector<EntryPtr>{}));
  EXPECT_FALSE(list.add_list({}));
  EXPECT_EQ(show(list), "1");
}

TEST(SortedList, ASingleEqualItemLandsBeforeTheElementTheSearchHits) {
  SortedList<EntryPtr> list(by_key);
  list.add(e(1, "a"));
  list.add(e(2, "b"));
  list.add(e(3, "c"));
  // A batch of one is placed by search rather than by merging. The middle of the three items is
  // 2b, an equal key, and the new item goes in front of it, where a merge would have put it
  // behind.
  list.add_list({e(2, "new")});
  EXPECT_EQ(show(list), "1a 2new 2b 3c");
}

TEST(SortedList, ResortItemMovesOneChangedItem) {
  SortedList<EntryPtr> list(by_key);
  auto a = e(1), b = e(2), c = e(3), d = e(4);
  list.add_list({a, b, c, d});

  // In its place and not last: stays, false.
  EXPECT_FALSE(list.resort_item(b));
  // Last item whose key did not shrink: the search answers count, so it reports a move but stays.
  EXPECT_TRUE(list.resort_item(d));
  EXPECT_EQ(show(list), "1 2 3 4");

  // The key changes while the item is in the list, which leaves the order broken until
  // `resort_item` is called for it.
  a->key = 10;
  EXPECT_TRUE(list.resort_item(a));
  EXPECT_EQ(show(list), "2 3 4 10");
  // The list reads 2 3 4 10 at this point; the 3 becomes 0 and has to pass the 2 to reach the
  // front.
  c->key = 0;
  EXPECT_TRUE(list.resort_item(c));
  EXPECT_EQ(show(list), "0 2 4 10");
  EXPECT_EQ(list.get_at(0), c);

  // The last item whose key shrank below its neighbours' moves to its place.
  struct Case {
    std::vector<int> keys;
    int new_last_key;
    const char* expected;
  } cases[] = {
      {{1, 2}, 0, "0 1"},
      {{1, 2, 3}, 2, "1 2 2"},
      {{1, 3, 5, 7, 9}, 6, "1 3 5 6 7"},
      {{1, 3, 5, 7, 9}, 4, "1 3 4 5 7"},
      {{1, 3, 5, 7, 9}, 0, "0 1 3 5 7"},
      {{1, 3, 5}, 8, "1 3 8"},
  };
  for (const auto& c : cases) {
    SortedList<EntryPtr> l(by_key);
    std::vector<EntryPtr> v;
    for (int k : c.keys) v.push_back(e(k));
    l.add_list(v);
    // The keys are given in ascending order, so the last handle in `v` is also the last in the
    // list. In the third row 9 becomes 6 and must land between 5 and 7.
    v.back()->key = c.new_last_key;
    l.resort_item(v.back());
    EXPECT_EQ(show(l), c.expected);
  }
}

TEST(SortedList, SearchesAndRemovals) {
  SortedList<EntryPtr> list(by_key);
  auto a = e(1), b = e(5), c = e(9);
  list.add_list({c, a, b});
  EXPECT_EQ(list.index_of(b), 1);
  // The search goes by identity, so a new handle is not found.
  EXPECT_EQ(list.index_of(e(100)), -1);
  EXPECT_EQ(SortedList<EntryPtr>(by_key).index_of(a), -1);

  auto same_key = [](const EntryPtr& x, const EntryPtr& y) { return x->key == y->key; };
  // `locate` uses the equality passed to it, so a new handle with key 9 finds the stored one at
  // index 2. On this sorted list both values of the flag give the same index.
  EXPECT_EQ(list.locate(e(9), false, same_key), 2);
  EXPECT_EQ(list.locate(e(9), true, same_key), 2);
  EXPECT_EQ(list.locate(e(4), true, same_key), -1);

  EXPECT_EQ(list.remove_at(0), a);
  EXPECT_TRUE(list.remove(c));
  EXPECT_FALSE(list.remove(c));
  EXPECT_EQ(show(list), "5");
  list.add_list({e(7), e(8)});
  EXPECT_TRUE(list.remove_all(std::vector<EntryPtr>{b}));
  EXPECT_EQ(show(list), "7 8");
}

TEST(SortedList, ResortAndCopy) {
  SortedList<EntryPtr> list(by_key);
  auto a = e(1), b = e(2), c = e(3);
  list.add_list({a, b, c});
  // Swapping the operands reverses the order, giving 3 2 1.
  list.resort([](const EntryPtr& x, const EntryPtr& y) { return y->key - x->key; });
  EXPECT_EQ(show(list), "3 2 1");

  // A copy keeps the order even when the comparator would now order the items differently.
  a->key = 100;
  SortedList<EntryPtr> copy = list.copy();
  EXPECT_EQ(show(copy), "3 2 100");
  // Adding to the copy leaves the original at three items, so the two do not share storage.
  copy.add(e(50));
  EXPECT_EQ(show(list), "3 2 100");
}

TEST(FileComparator, OrdersByPathWithNumbersByValueAndPathlessLast) {
  // giomm has to be initialised before its classes are used.
  Gio::init();
  auto f = [](const char* path) { return Gio::File::create_for_path(path); };
  // An http address has no local path. Two such files compare as equal even though their names
  // differ, and either one sorts after a file that has a path.
  auto remote = Gio::File::create_for_uri("http://example.invalid/a.jpg");
  auto remote2 = Gio::File::create_for_uri("http://example.invalid/b.jpg");
  // Compared character by character, img10 would come first because '1' is below '2'; by value, 2
  // is below 10.
  EXPECT_LT(file_comparator(f("/p/img2.jpg"), f("/p/img10.jpg")), 0);
  EXPECT_GT(file_comparator(f("/p/b.jpg"), f("/p/a.jpg")), 0);
  EXPECT_EQ(file_comparator(f("/p/a.jpg"), f("/p/a.jpg")), 0);
  EXPECT_GT(file_comparator(remote, f("/p/a.jpg")), 0);
  EXPECT_LT(file_comparator(f("/p/a.jpg"), remote), 0);
  EXPECT_EQ(file_comparator(remote, remote2), 0);
}

TEST(FileComparator, NamesThatAreNotUtf8StillOrder) {
  Gio::init();
  // Bytes from disk: Latin-1 "é" is not UTF-8.
  auto latin = Gio::File::create_for_path("/p/caf\xe9.jpg");
  auto plain = Gio::File::create_for_path("/p/cafe.jpg");
  int64_t ab = file_comparator(latin, plain);
  int64_t ba = file_comparator(plain, latin);
  EXPECT_NE(ab, 0);
  // Swapping the arguments must flip the sign, or a sort using this comparator could not give a
  // consistent order.
  EXPECT_EQ(ab<0, ba> 0);
  EXPECT_EQ(file_comparator(latin, latin), 0);
}

}  // namespace

namespace {

// Bulk merges against the standard library's stable sort, over many random shapes.
TEST(SortedList, BulkMergeMatchesAStableSort) {
  // The fixed seed makes a failing round repeatable with the same standard library.
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    // Two or more at a time: a single item lands by binary search, before the equal element it hits.
    std::uniform_int_distribution<int> sizes(2, 40), keys(0, 8);
    SortedList<EntryPtr> list(by_key);
    std::vector<EntryPtr> reference;
    for (int batch = 0; batch < 3; ++batch) {
      std::vector<EntryPtr> added;
      int n = sizes(random);
      for (int i = 0; i < n; ++i)
        added.push_back(e(keys(random), std::to_string(round) + "." + std::to_string(i)));
      list.add_list(added);
      reference.insert(reference.end(), added.begin(), added.end());
      // The reference is already sorted and the new items stand at its end, so a stable sort keeps
      // older items ahead of newer ones with the same key, the rule the merge has to follow.
      std::stable_sort(reference.begin(), reference.end(),
                       [](const EntryPtr& a, const EntryPtr& b) { return a->key < b->key; });
      // Compares the handles themselves, so two equal keys in the wrong order fail the check.
      ASSERT_EQ(list.get_read_only_view_as_list(), reference) << "round " << round << " batch " << batch;
    }
  }
}

}  // namespace
