// Times the bulk paths of the data framework on large collections, in process: adding, re-sorting,
// altering and removing items, and moving sources through a holding tank. Every run starts from fresh
// collections; each step reports min and median over the runs, and its time per item, so runs at two
// sizes show that every bulk step grows linearly (or n log n), never quadratically:
//   photos-core-bench [count] [runs]     (default 100000 and 5)
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/bench/bench.h"

#include "photos/core/data-collection.h"
#include "photos/core/source-collection.h"
#include "photos/core/source-holding-tank.h"

namespace {

// The key stays changeable because one step alters it on items already in a sorted collection.
class Item : public DataObject {
 public:
  explicit Item(int k) : key(k) {}
  std::string get_name() const override { return "item"; }
  std::string to_string() const override { return "Item"; }
  int key;
};

// The ids come from the caller, which numbers the sources 0 to n - 1 so that no two share one.
// commit_backlinks has an empty body, so no time goes into storing backlinks.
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

// The casts are unchecked, so this suits only collections that hold nothing but Item. Keys 3 and 7
// give -1, 7 and 3 give 1, equal keys give 0.
int64_t by_key(const DataObject& a, const DataObject& b) {
  int ka = static_cast<const Item&>(a).key;
  int kb = static_cast<const Item&>(b).key;
  return ka < kb ? -1 : ka > kb ? 1 : 0;
}

int64_t by_key_descending(const DataObject& a, const DataObject& b) { return by_key(b, a); }

struct Step {
  std::string what;
  size_t items;
  double seconds;
};

// Runs fn in the timer and appends the result. main matches steps across passes by position, so
// each pass must record the same steps in the same order.
template <class Fn>
void step(std::vector<Step>& steps, const char* what, size_t n, Fn fn) {
  steps.push_back({what, n, Halcyra::Bench::time_call(fn)});
}

// One pass over every step on fresh collections of `n` items.
std::vector<Step> run_once(size_t n) {
  std::vector<Step> steps;
  // The fixed seed gives every pass the same keys, so passes differ in timing and not in the work
  // asked for.
  std::mt19937 random(42);
  std::uniform_int_distribution<int> keys(0, 1 << 30);

  // Built outside the timed calls, so allocating the items is not counted.
  DataObjectList items;
  items.reserve(n);
  for (size_t i = 0; i < n; ++i) items.push_back(std::make_shared<Item>(keys(random)));

  auto sorted = std::make_shared<DataCollection>("sorted");
  sorted->set_comparator(by_key, nullptr);
  step(steps, "add_many, random keys, sorted collection", n, [&] { sorted->add_many(items); });
  step(steps, "set_comparator (re-sort all, reversed)", n,
       [&] { sorted->set_comparator(by_key_descending, nullptr); });

  // For n = 100000 this is 1000 items, taken from positions 0, 100, 200 and so on up to 99900.
  size_t singles = n / 100;
  step(steps, "re-sort of single altered items (1 in 100)", singles, [&] {
    auto alteration = Alteration::create("metadata", "rating");
    for (size_t i = 0; i < singles; ++i) {
      auto& it = static_cast<Item&>(*items[i * 100]);
      // The new key must be in place before the notification, since the comparator reads it when
      // the item is sorted again.
      it.key = keys(random);
      it.notify_altered(alteration);
    }
  });

  step(steps, "frozen alterations of every item, one thaw", n, [&] {
    auto name = Alteration::create("metadata", "name");
    auto title = Alteration::create("metadata", "title");
    // Each item is altered twice but the time is divided by n, so the per-item figure covers both
    // alterations and a share of the thaw.
    sorted->freeze_notifications();
    for (const auto& it : items) {
      it->notify_altered(name);
      it->notify_altered(title);
    }
    sorted->thaw_notifications();
  });

  step(steps, "index_of every item", n, [&] {
    long found = 0;
    for (const auto& it : items) found += sorted->index_of(*it) >= 0;
    if (found != static_cast<long>(n)) throw std::runtime_error("index_of lost items");
  });

  // Takes positions 0, 2, 4 and so on. For n = 5 that is 3 items, leaving n - half.size() = 2 for
  // the clear.
  DataObjectList half;
  for (size_t i = 0; i < n; i += 2) half.push_back(items[i]);
  step(steps, "remove_marked of every other item", half.size(),
       [&] { sorted->remove_marked(*sorted->mark_many(half)); });
  step(steps, "clear of the rest", n - half.size(), [&] { sorted->clear(); });

  auto plain = std::make_shared<DataCollection>("plain");
  step(steps, "add one by one, insertion order", n, [&] {
    for (const auto& it : items) plain->add(it);
  });
  step(steps, "remove_marked of all, marked in reverse", n, [&] {
    auto marker = plain->start_marking();
    // The test comes before the decrement, so the unsigned index runs from n - 1 down to 0 without
    // wrapping in the body: n = 3 marks 2, 1, 0.
    for (size_t i = n; i-- > 0;) marker->mark(items[i]);
    plain->remove_marked(*marker);
  });

  auto sources = std::make_shared<Sources>();
  // The predicate answers false for every source. The later steps count on the sources returning
  // to the collection once altered, as destroy_marked marks them there.
  auto tank = SourceHoldingTank::create(*sources, [](DataSource&, const Alteration&) { return false; });
  DataSourceList list;
  list.reserve(n);
  for (size_t i = 0; i < n; ++i) list.push_back(std::make_shared<Source>(static_cast<int64_t>(i)));
  sources->add_many(DataObjectList(list.begin(), list.end()));
  step(steps, "unlink_and_hold of all sources into a tank", n, [&] { tank->unlink_and_hold(list); });
  step(steps, "frozen alterations relink all at thaw", n, [&] {
    auto alteration = Alteration::create("metadata", "flags");
    sources->freeze_notifications();
    for (const auto& s : list) s->notify_altered(alteration);
    sources->thaw_notifications();
  });
  step(steps, "destroy_marked of all sources", n, [&] {
    sources->destroy_marked(*sources->mark_many(DataObjectList(list.begin(), list.end())), false);
  });
  // A step that left sources behind would still report a time, so the pass fails instead.
  if (sources->get_count() != 0 || tank->get_count() != 0)
    throw std::runtime_error("sources or tank not empty at the end");
  return steps;
}

}  // namespace

int main(int argc, char** argv) {
  // Text that is not a number parses as 0 and so falls back to the default, as a plain 0 does.
  const size_t n =
      argc > 1 && std::strtoul(argv[1], nullptr, 10) > 0 ? std::strtoul(argv[1], nullptr, 10) : 100000;
  const int runs = argc > 2 && std::atoi(argv[2]) > 0 ? std::atoi(argv[2]) : 5;
  try {
    std::vector<std::vector<Step>> passes;
    for (int r = 0; r < runs; ++r) passes.push_back(run_once(n));
    // The fallback keeps runs at 1 or more, so front() has a pass to read.
    for (size_t i = 0; i < passes.front().size(); ++i) {
      std::vector<double> seconds;
      for (const auto& pass : passes) seconds.push_back(pass[i].seconds);
      const Step& first = passes.front()[i];
      const auto stats = Halcyra::Bench::stats(seconds);
      char note[64];
      // A median of 0.02 s over 100000 items prints as 200.0 ns per item.
      std::snprintf(note, sizeof note, "%.1f ns per item (median)", stats.median / double(first.items) * 1e9);
      Halcyra::Bench::report(
          {first.what, std::to_string(first.items) + " items", "in-process", stats, "", {}, note});
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "photos-core-bench: %s\n", e.what());
    return EXIT_FAILURE;
  }
  return EXIT_SUCCESS;
}
