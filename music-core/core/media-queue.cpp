/*
 * Keeps the ordered list and the per-record counts in step: each change updates both, and each
 * occurrence in the list owns one reference. Bulk operations finish their bookkeeping before they
 * drop references, because dropping the last one can run foreign code.
 */
#include "media-queue.h"

#include <algorithm>

namespace Sonque {

bool MediaQueue::remove_first(SonqueMedia* m) {
  auto count = counts_.find(m);
  if (count == counts_.end()) return false;
  // The count has already shown that m is present, so find cannot return end(), which erase must
  // not be given.
  items_.erase(std::find(items_.begin(), items_.end(), m));
  if (--count->second == 0) counts_.erase(count);
  g_object_unref(m);
  return true;
}

void MediaQueue::remove_first_of_each(const std::unordered_set<SonqueMedia*>& members) {
  if (members.empty()) return;
  // A record leaves this copy at its first hit, so later occurrences stay: removing {A} from A, B,
  // A leaves B, A.
  std::unordered_set<SonqueMedia*> pending = members;
  std::vector<SonqueMedia*> released;
  auto keep = std::remove_if(items_.begin(), items_.end(), [&](SonqueMedia* m) {
    if (pending.erase(m) == 0) return false;
    released.push_back(m);
    return true;
  });
  items_.erase(keep, items_.end());
  for (SonqueMedia* m : released) {
    auto count = counts_.find(m);
    if (--count->second == 0) counts_.erase(count);
  }
  // Released last: a record's finalizer may run user code that looks at this queue.
  for (SonqueMedia* m : released) g_object_unref(m);
}

void MediaQueue::clear() {
  std::vector<SonqueMedia*> released;
  released.swap(items_);
  counts_.clear();
  for (SonqueMedia* m : released) g_object_unref(m);
}

GPtrArray* MediaQueue::to_array() const { return media_array(items_); }

void MediaQueue::assign(GPtrArray* array) {
  // Old references are held until the new ones are taken, so a record in both lists survives.
  std::vector<SonqueMedia*> old;
  old.swap(items_);
  counts_.clear();
  if (array)
    for (guint i = 0; i < array->len; ++i)
      if (auto* m = static_cast<SonqueMedia*>(g_ptr_array_index(array, i))) append(m);
  for (SonqueMedia* m : old) g_object_unref(m);
}

GPtrArray* media_array(const std::vector<SonqueMedia*>& medias) {
  GPtrArray* array = g_ptr_array_new_full(static_cast<guint>(medias.size()), g_object_unref);
  for (SonqueMedia* m : medias) g_ptr_array_add(array, g_object_ref(m));
  return array;
}

}  // namespace Sonque
