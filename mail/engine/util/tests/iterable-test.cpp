#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "mail/engine/util/iterable.h"

using namespace Mirel;

namespace {

std::vector<int> numbers(int n) {
  std::vector<int> v;
  for (int i = 1; i <= n; i++) v.push_back(i);
  return v;
}

// A source that counts what was pulled from it, to show laziness.
Iterable<int> counted(int n, int& pulled) {
  return Iterable<int>([n, &pulled, i = 0]() mutable -> std::optional<int> {
    if (i >= n) return std::nullopt;
    pulled++;
    return ++i;
  });
}

struct Base {
  virtual ~Base() = default;
};
struct Derived : Base {};
struct Other : Base {};

}  // namespace

TEST(IterableTest, PipelinesAreLazy) {
  int pulled = 0;
  auto pipeline = counted(100, pulled).map([](int v) { return v * 10; }).filter([](int v) { return v % 20 == 0; });
  EXPECT_EQ(pulled, 0);
  EXPECT_EQ(pipeline.first(), 20);
  EXPECT_EQ(pulled, 2);
  EXPECT_EQ(pipeline.first(), 40);
  EXPECT_EQ(pulled, 4);
}

TEST(IterableTest, OneIteratorIsConsumedOnce) {
  const auto list = numbers(5);
  auto it = traverse(list);
  EXPECT_EQ(it.first(), 1);
  // The rest only.
  EXPECT_EQ(it.count_matching([](int) { return true; }), 4);
  EXPECT_EQ(it.first(), std::nullopt);

  auto source = traverse(list);
  auto doubled = source.map([](int v) { return v * 2; });
  EXPECT_EQ(source.first(), 1);  // read through the same iterator
  EXPECT_EQ(doubled.to_array_list(), (std::vector<int>{4, 6, 8, 10}));
}

TEST(IterableTest, Iterate) {
  std::string a = "a", b = "b";
  EXPECT_EQ(iterate(&a, &b).map([](std::string* s) { return *s; }).to_array_list(),
            (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(iterate(&a, static_cast<std::string*>(nullptr), &b).to_array_list().size(), 1u);
  // The first is always taken.
  EXPECT_EQ(iterate(static_cast<std::string*>(nullptr), &a).to_array_list().size(), 2u);
  EXPECT_EQ(iterate(1, 0, 2).to_array_list(), (std::vector<int>{1, 0, 2}));

  std::vector<int> array = {7, 8};
  auto copy = iterate_array(std::span<const int>(array));
  array[0] = 0;
  EXPECT_EQ(copy.to_array_list(), (std::vector<int>{7, 8}));
}

TEST(IterableTest, Chop) {
  const auto five = numbers(5);
  struct Case {
    int offset, length;
    std::vector<int> expected;
  } cases[] = {
      {2, -1, {3, 4, 5}}, {1, 2, {2, 3}}, {0, 0, {}}, {7, -1, {}}, {4, 9, {5}}, {0, -1, {1, 2, 3, 4, 5}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(traverse(five).chop(c.offset, c.length).to_array_list(), c.expected) << c.offset << "," << c.length;
}

TEST(IterableTest, ScanAndMapNonnull) {
  const auto four = numbers(4);
  EXPECT_EQ(traverse(four).scan([](int v, int acc) { return acc + v; }, 100).to_array_list(),
            (std::vector<int>{100, 101, 103, 106, 110}));
  auto halves = traverse(four).map_nonnull([](int v) -> std::optional<int> {
    if (v % 2) return std::nullopt;
    return v / 2;
  });
  EXPECT_EQ(halves.to_array_list(), (std::vector<int>{1, 2}));
  auto pointers = traverse(four).map_nonnull([](int v) { return v > 2 ? std::make_shared<int>(v) : nullptr; });
  EXPECT_EQ(pointers.count_matching([](const std::shared_ptr<int>& p) { return p != nullptr; }), 2);
}

TEST(IterableTest, CastObject) {
  std::vector<std::shared_ptr<Base>> mixed = {std::make_shared<Base>(), std::make_shared<Derived>(), nullptr,
                                              std::make_shared<Other>(), std::make_shared<Derived>()};
  EXPECT_EQ(traverse(mixed).cast_object<Derived>().to_array_list().size(), 2u);
  EXPECT_EQ(traverse(mixed).cast_object<Base>().to_array_list().size(), 4u);
}

TEST(IterableTest, Decisions) {
  const auto five = numbers(5);
  EXPECT_TRUE(traverse(five).any([](int v) { return v == 3; }));
  const std::vector<int> none;
  EXPECT_FALSE(traverse(none).any([](int) { return true; }));
  EXPECT_TRUE(traverse(none).all([](int) { return false; }));
  EXPECT_FALSE(traverse(five).all([](int v) { return v < 5; }));

  // Stops at the deciding element and leaves the rest.
  auto it = traverse(five);
  EXPECT_TRUE(it.any([](int v) { return v == 2; }));
  EXPECT_EQ(it.first(), 3);
  auto again = traverse(five);
  EXPECT_EQ(again.first_matching([](int v) { return v > 3; }), 4);
  EXPECT_EQ(again.first(), 5);
}

TEST(IterableTest, Collecting) {
  const std::vector<int> list = {3, 1, 3, 2};
  EXPECT_EQ(traverse(list).to_linked_list().size(), 4u);
  EXPECT_EQ(traverse(list).to_hash_set().size(), 3u);
  auto tree = traverse(list).to_tree_set<std::greater<int>>();
  EXPECT_EQ(std::vector<int>(tree.begin(), tree.end()), (std::vector<int>{3, 2, 1}));
  std::vector<int> into = {0};
  EXPECT_EQ(&traverse(list).add_all_to(into), &into);
  EXPECT_EQ(into.size(), 5u);
  auto map = traverse(list).to_hash_map<std::string>([](int v) { return std::to_string(v); });
  EXPECT_EQ(map.size(), 3u);
  std::map<int, int> squares;
  traverse(list).add_all_to_map(squares, [](int v) { return v * v; });
  EXPECT_EQ(squares[9], 3);
}

TEST(IterableTest, GeeIterable) {
  const auto five = numbers(5);
  int sum = 0;
  for (int v : traverse(five).to_gee_iterable()) sum += v;
  EXPECT_EQ(sum, 15);

  auto gee = traverse(five).to_gee_iterable();
  std::vector<int> seen;
  EXPECT_FALSE(gee.foreach([&](int v) {
    seen.push_back(v);
    return v < 2;
  }));
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));
  EXPECT_TRUE(gee.foreach([&](int v) {
    seen.push_back(v);
    return true;
  }));
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5}));
}
