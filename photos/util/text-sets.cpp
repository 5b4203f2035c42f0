/*
 * Compares and intersects text sets passed by pointer, without changing either input; the callers'
 * optional output set only ever gains elements.
 */
#include "text-sets.h"

namespace {
bool is_empty(const std::unordered_set<std::string>* set) { return set == nullptr || set->empty(); }
}  // namespace

bool equal_sets(const std::unordered_set<std::string>* a, const std::unordered_set<std::string>* b) {
  if (is_empty(a) && is_empty(b)) return true;
  // With equal sizes and no duplicates, finding all of a in b is enough; {x, y} against {x, z}
  // fails at y.
  if (is_empty(a) || is_empty(b) || a->size() != b->size()) return false;
  for (const std::string& element : *a)
    if (!b->count(element)) return false;
  return true;
}

std::optional<std::unordered_set<std::string>> intersection_of_sets(const std::unordered_set<std::string>* a, const std::unordered_set<std::string>* b, std::unordered_set<std::string>* excluded) {
  if (!a || !b) {
    const std::unordered_set<std::string>* only = a ? a : b;
    if (only && excluded) excluded->insert(only->begin(), only->end());
    return std::nullopt;
  }
  std::unordered_set<std::string> result;
  for (const std::string& element : *a) {
    if (b->count(element))
      result.insert(element);
    else if (excluded)
      excluded->insert(element);
  }
  // The second pass collects what only b holds: for {x, y} and {y, z}, the first added x and this
  // one adds z.
  for (const std::string& element : *b)
    if (!a->count(element) && excluded) excluded->insert(element);
  if (result.empty()) return std::nullopt;
  return result;
}
