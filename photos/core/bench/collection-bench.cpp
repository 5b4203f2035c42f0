// Times the bulk paths of the data framework on large collections: adding, re-sorting, altering and
// removing items, and moving sources through a holding tank. Run it at two sizes to see that every
// bulk step grows linearly (or n log n), never quadratically:
//   photos-core-bench [count]     (default 100000)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "photos/core/data-collection.h"
#include "photos/core/source-collection.h"
#include "photos/core/source-holding-tank.h"

namespace {

class Item : public DataObject {
 public:
  explicit Item(int k) : key(k) {}
  std::string get_name() const override { return "item"; }
  std::string to_string() const override { return "Item"; }
  int key;
};

class Source : public DataSource {
 public:
  explicit Source(int64_t id) : id_(id) {}
  std::string get_name() const override { return "source"; }
  std::string to_string() const override { return "Source"; }
  std::string get_typename() const override { return "thumb"; }
  int64_t get_instance_id() const override { return id_; }
  void commit_backlinks(SourceCollection*, const std::optional<std::string>&) override {}

 private:
  int64_t id_;
};

class Sources : public SourceCollection {
 public:
  Sources() : SourceCollection("Sources") {}
  bool holds_type_of_source(const DataSource&) const override { return true; }
};

int64_t by_key(const DataObject& a, const DataObject& b) {
  int ka = static_cast<const Item&>(a).key;
  int kb = static_cast<const Item&>(b).key;
  return ka < kb ? -1 : ka > kb ? 1 : 0;
}

int64_t by_key_descending(const DataObject& a, const DataObject& b) { return by_key(b, a); }

template <class Fn>
void step(const char* what, size_t n, Fn fn) {
  auto start = std::chrono::steady_clock::now();
  fn();
  auto end = std::chrono::steady_clock::now();
  double ms = std::chrono::duration<double, std::milli>(end - start).count();
  std::printf("%-52s %8zu items %10.1f ms\n", what, n, ms);
}

}  // namespace

int main(int argc, char** argv) {
  size_t n = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100000;
  std::mt19937 random(42);
  std::uniform_int_distribution<int> keys(0, 1 << 30);

  DataObjectList items;
  items.reserve(n);
  for (size_t i = 0; i < n; ++i) items.push_back(std::make_shared<Item>(keys(random)));

  auto sorted = std::make_shared<DataCollection>("sorted");
  sorted->set_comparator(by_key, nullptr);
  step("add_many, random keys, sorted collection", n, [&] { sorted->add_many(items); });
  step("set_comparator (re-sort all, reversed)", n,
       [&] { sorted->set_comparator(by_key_descending, nullptr); });

  size_t singles = n / 100;
  step("re-sort of single altered items (1 in 100)", singles, [&] {
    auto alteration = Alteration::create("metadata", "rating");
    for (size_t i = 0; i < singles; ++i) {
      auto& it = static_cast<Item&>(*items[i * 100]);
      it.key = keys(random);
      it.notify_altered(alteration);
    }
  });

  step("frozen alterations of every item, one thaw", n, [&] {
    auto name = Alteration::create("metadata", "name");
    auto title = Alteration::create("metadata", "title");
    sorted->freeze_notifications();
    for (const auto& it : items) {
      it->notify_altered(name);
      it->notify_altered(title);
    }
    sorted->thaw_notifications();
  });

  step("index_of every item", n, [&] {
    long found = 0;
    for (const auto& it : items) found += sorted->index_of(*it) >= 0;
    if (found != static_cast<long>(n)) std::abort();
  });

  DataObjectList half;
  for (size_t i = 0; i < n; i += 2) half.push_back(items[i]);
  step("remove_marked of every other item", half.size(),
       [&] { sorted->remove_marked(*sorted->mark_many(half)); });
  step("clear of the rest", n - half.size(), [&] { sorted->clear(); });

  auto plain = std::make_shared<DataCollection>("plain");
  step("add one by one, insertion order", n, [&] {
    for (const auto& it : items) plain->add(it);
  });
  step("remove_marked of all, marked in reverse", n, [&] {
    auto marker = plain->start_marking();
    for (size_t i = n; i-- > 0;) marker->mark(items[i]);
    plain->remove_marked(*marker);
  });

  auto sources = std::make_shared<Sources>();
  auto tank = SourceHoldingTank::create(*sources, [](DataSource&, const Alteration&) { return false; });
  DataSourceList list;
  list.reserve(n);
  for (size_t i = 0; i < n; ++i) list.push_back(std::make_shared<Source>(static_cast<int64_t>(i)));
  sources->add_many(DataObjectList(list.begin(), list.end()));
  step("unlink_and_hold of all sources into a tank", n, [&] { tank->unlink_and_hold(list); });
  step("frozen alterations relink all at thaw", n, [&] {
    auto alteration = Alteration::create("metadata", "flags");
    sources->freeze_notifications();
    for (const auto& s : list) s->notify_altered(alteration);
    sources->thaw_notifications();
  });
  step("destroy_marked of all sources", n, [&] {
    sources->destroy_marked(*sources->mark_many(DataObjectList(list.begin(), list.end())), false);
  });
  if (sources->get_count() != 0 || tank->get_count() != 0) std::abort();
  return 0;
}
