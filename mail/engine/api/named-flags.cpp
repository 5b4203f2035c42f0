/*
 * Keeps each flag twice, in a hash set for lookup and in a list for the order of adding. Changes
 * go through insert_flag and erase_flag, which keep the two in step; the public methods then
 * report what really changed, after the set already holds its new state.
 */
#include "mail/engine/api/named-flags.h"

#include <algorithm>

#include "mail/engine/util/util-string.h"

namespace Mirel {

bool NamedFlags::contains_any(const NamedFlags& flags) const {
  return std::any_of(list_.begin(), list_.end(), [&](const NamedFlag& f) { return flags.contains(f); });
}

// The hash set decides whether the flag is new, so the list never gets a second spelling of a held
// flag.
bool NamedFlags::insert_flag(const NamedFlag& flag) {
  if (!set_.insert(flag).second) return false;
  list_.push_back(flag);
  return true;
}

bool NamedFlags::erase_flag(const NamedFlag& flag) {
  if (set_.erase(flag) == 0) return false;
  // The search ignores letter case too, so the entry erased may be spelled differently from
  // `flag`.
  list_.erase(std::find(list_.begin(), list_.end(), flag));
  return true;
}

void NamedFlags::add(const NamedFlag& flag) {
  if (insert_flag(flag)) notify_added({flag});
}

void NamedFlags::add_all(const NamedFlags& flags) {
  // Gathered first so that one report covers the batch: adding [B C] to [A B] reports just C.
  FlagList added;
  for (const auto& flag : flags.get_all())
    if (!contains(flag)) added.push_back(flag);
  for (const auto& flag : added) insert_flag(flag);
  notify_added(added);
}

bool NamedFlags::remove(const NamedFlag& flag) {
  if (!erase_flag(flag)) return false;
  notify_removed({flag});
  return true;
}

bool NamedFlags::remove_all(const NamedFlags& flags) {
  // Gathering first matters when `flags` is this very set: erasing during that loop would change
  // the list being walked.
  FlagList removed;
  for (const auto& flag : flags.get_all())
    if (contains(flag)) removed.push_back(flag);
  for (const auto& flag : removed) erase_flag(flag);
  notify_removed(removed);
  return !removed.empty();
}

std::string NamedFlags::to_string() const {
  std::string out = "[";
  for (const auto& flag : list_) out += flag.to_string() + " ";
  return out + "]";
}

bool NamedFlags::operator==(const NamedFlags& other) const {
  if (this == &other) return true;
  if (size() != other.size()) return false;
  // With equal sizes and no duplicates, containment one way proves the sets equal.
  return std::all_of(list_.begin(), list_.end(), [&](const NamedFlag& f) { return other.contains(f); });
}

// Not the printed form: that follows the order of adding, and equal sets may have been filled in
// different orders. The sum of the members' own hashes is the same for any order.
size_t NamedFlags::hash() const {
  size_t h = 0;
  for (const auto& flag : list_) h += flag.hash();
  return h;
}

}  // namespace Mirel
