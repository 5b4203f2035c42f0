/*
 * Small literal inputs pin down the results of the collection helpers: hashing, searching and
 * copying, set comparison, and map and multimap updates. The edge cases are null pointers, empty
 * containers, duplicates and absent keys.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "mail/engine/util/util-collection.h"

using namespace Mirel;

// The memory hash rotates the running value left by 4 bits and XORs in the next byte: 0x01 gives
// 0x01, then 0x10 ^ 0x02 gives 0x12. Null data or a zero length hashes to 0.
TEST(CollectionTest, Hashes) {
  const uint8_t bytes[] = {0x01, 0x02, 0x00};
  EXPECT_EQ(Collection::hash_memory(nullptr, 4), 0u);
  EXPECT_EQ(Collection::hash_memory(bytes, 0), 0u);
  EXPECT_EQ(Collection::hash_memory(bytes, 1), 1u);
  EXPECT_EQ(Collection::hash_memory(bytes, 2), 0x12u);
  EXPECT_EQ(Collection::hash_memory_stream(bytes, 0x00), 0x12u);
  // The terminator itself is not hashed, so stopping at 0x02 leaves just the first byte.
  EXPECT_EQ(Collection::hash_memory_stream(bytes, 0x02), 0x01u);
  // The terminator is tested on the raw byte, before the transform.
  EXPECT_EQ(Collection::hash_memory_stream(bytes, 0x00, [](uint8_t b) { return uint8_t(b + 1); }), 0x23u);
  // Rotation carries the high bits round.
  const uint8_t nine[] = {0xF0, 0, 0, 0, 0, 0, 0, 0};
  // Seven rotations follow the first byte, 28 bits in all. The set bits 4 to 7 pass the top of the
  // word and land in bits 0 to 3, so the result is 0xF.
  EXPECT_EQ(Collection::hash_memory(nine, 8), 0xF0u << 4 * 7 | 0xF0u >> 4);

  // These values differ only in their top byte, so a hash that merely cut them to 32 bits would
  // give 0 for both.
  EXPECT_NE(Collection::int64_hash(0x0100000000000000), Collection::int64_hash(0x0200000000000000));
  EXPECT_NE(Collection::int64_hash(1), Collection::int64_hash(2));
  int64_t a = 5, b = 5;
  EXPECT_EQ(Collection::int64_hash_func(nullptr), 0u);
  EXPECT_EQ(Collection::int64_hash_func(&a), Collection::int64_hash(5));
  // Two separate variables, so the values behind the pointers must be compared, not the addresses.
  EXPECT_TRUE(Collection::int64_equal_func(&a, &b));
}

TEST(CollectionTest, Helpers) {
  std::vector<int>* none = nullptr;
  // A null container counts as empty, for raw pointers here and shared pointers below.
  EXPECT_TRUE(Collection::is_empty(none));
  std::vector<int> list = {3, 1, 4, 1, 5};
  EXPECT_FALSE(Collection::is_empty(&list));
  EXPECT_TRUE(Collection::is_empty(std::make_shared<std::set<int>>()));

  std::set<int> sorted(list.begin(), list.end());
  // The set has already dropped the second 1 and sorted the rest.
  EXPECT_EQ(Collection::to_array_list(sorted), (std::vector<int>{1, 3, 4, 5}));
  EXPECT_EQ(Collection::get_first(sorted), 1);
  EXPECT_EQ(Collection::get_first(std::set<int>()), std::nullopt);
  EXPECT_EQ(Collection::find_first(list, [](int v) { return v > 3; }), 4);
  EXPECT_EQ(Collection::find_first(list, [](int v) { return v > 9; }), std::nullopt);

  // A later element with an equal key replaces the earlier.
  std::vector<std::string> words = {"apple", "avocado", "banana"};
  // Keyed by first letter, "apple" and "avocado" collide on 'a', so three words leave two entries.
  auto by_letter = Collection::to_hash_map(words, [](const std::string& w) { return w[0]; });
  EXPECT_EQ(by_letter.size(), 2u);
  EXPECT_EQ(by_letter['a'], "avocado");

  const int more[] = {9, 2};
  Collection::add_all_array(list, std::span<const int>(more));
  EXPECT_EQ(list.back(), 2);
  EXPECT_EQ(Collection::array_list_wrap(std::span<const int>(more)), (std::vector<int>{9, 2}));

  // The list is 3, 1, 4, 1, 5, 9, 2 by now; both 1s go and the others keep their order.
  Collection::remove_if(list, [](int v) { return v == 1; });
  EXPECT_EQ(list, (std::vector<int>{3, 4, 5, 9, 2}));
}

TEST(CollectionTest, Sets) {
  EXPECT_TRUE(Collection::are_sets_equal(std::set<int>(), std::set<int>()));
  EXPECT_FALSE(Collection::are_sets_equal(std::set<int>{1}, std::set<int>{1, 2}));
  // Equal sizes alone are not enough; the elements must match too.
  EXPECT_FALSE(Collection::are_sets_equal(std::set<int>{1, 3}, std::set<int>{1, 2}));
  // The two set types iterate in different orders, which must not affect equality.
  EXPECT_TRUE(Collection::are_sets_equal(std::set<int>{1, 2}, std::unordered_set<int>{2, 1}));
}

TEST(CollectionTest, Maps) {
  std::map<std::string, int> dest = {{"a", 1}, {"b", 2}};
  Collection::map_set_all(dest, std::map<std::string, int>{{"b", 20}, {"c", 30}});
  EXPECT_EQ(dest, (std::map<std::string, int>{{"a", 1}, {"b", 20}, {"c", 30}}));
  // The absent key "zz" is ignored; "a" goes, leaving "b" and "c".
  Collection::map_unset_all_keys(dest, std::vector<std::string>{"a", "zz"});
  EXPECT_EQ(dest.size(), 2u);

  Collection::HashMultiMap<std::string, int> multi;
  // Values are held as a set, so the repeated 2 is stored once.
  Collection::multi_map_set_all(multi, "x", std::vector<int>{1, 2, 2});
  Collection::multi_map_set_all(multi, "y", std::vector<int>{2});
  EXPECT_EQ(multi["x"].size(), 2u);
  // Each value becomes a key for the set of its former keys: 1 came from "x" alone, 2 from both
  // "x" and "y".
  auto reversed = Collection::reverse_multi_map(multi);
  EXPECT_EQ(reversed.size(), 2u);
  EXPECT_EQ(reversed[1], (std::unordered_set<std::string>{"x"}));
  EXPECT_EQ(reversed[2], (std::unordered_set<std::string>{"x", "y"}));
}
