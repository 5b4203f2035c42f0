#pragma once
// A playlist's content: records in play order, each holding a reference, with a count per record so
// that membership is answered without a walk.
#include <glib-object.h>

#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "sonque-media.h"

namespace Sonque {

class MediaQueue {
 public:
  MediaQueue() = default;
  MediaQueue(const MediaQueue&) = delete;
  MediaQueue& operator=(const MediaQueue&) = delete;
  ~MediaQueue() { clear(); }

  size_t size() const { return items_.size(); }
  bool contains(SonqueMedia* m) const { return counts_.count(m) != 0; }

  void append(SonqueMedia* m) {
    items_.push_back(static_cast<SonqueMedia*>(g_object_ref(m)));
    ++counts_[m];
  }

  // Removes the first occurrence; false when `m` is not a member.
  bool remove_first(SonqueMedia* m);
  // Removes the first occurrence of each record of `members` (all members) in one walk.
  void remove_first_of_each(const std::unordered_set<SonqueMedia*>& members);
  void clear();

  // A new array holding a reference on each record, in order.
  GPtrArray* to_array() const;
  // Replaces the content by the records of `array` (NULL entries skipped).
  void assign(GPtrArray* array);

 private:
  std::vector<SonqueMedia*> items_;
  std::unordered_map<SonqueMedia*, unsigned> counts_;
};

// A new GPtrArray that owns a reference on each record of `medias`.
GPtrArray* media_array(const std::vector<SonqueMedia*>& medias);

}  // namespace Sonque
