/*
 * Keeps textual source ids in two sorted, duplicate-free number arrays, one for photos and one for
 * videos, and in an ordered set of texts for the rest. Single operations parse the id first; the
 * resulting kind picks the container, so equal texts always meet in the same place. Lookups rely
 * on binary search, so whatever writes to the arrays must keep them sorted. Batch gathers numbers
 * in arrival order, and they join the set only at merge, while other texts enter it at once.
 */
#include "photos/db/source-id-set.h"

#include <algorithm>

namespace {

// Sorted, without duplicates, `more` merged in.
void merge_sorted(std::vector<uint64_t>& into, std::vector<uint64_t>& more) {
  // The target must already be sorted and free of duplicates; the second array may come in any
  // order and is used up as scratch space.
  if (more.empty()) return;
  std::sort(more.begin(), more.end());
  more.erase(std::unique(more.begin(), more.end()), more.end());
  if (into.empty()) {
    into.swap(more);
    return;
  }
  const size_t middle = into.size();
  into.insert(into.end(), more.begin(), more.end());
  // Both halves must be sorted here. With 2, 5 in the set and 5, 3, 5 arriving, the joined array
  // is 2, 5, 3, 5, the merge gives 2, 3, 5, 5, and the last step drops the second 5.
  std::inplace_merge(into.begin(), into.begin() + static_cast<std::ptrdiff_t>(middle), into.end());
  into.erase(std::unique(into.begin(), into.end()), into.end());
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

// The number is meaningful only when the result is not OTHER: a bad digit halfway leaves a partial
// value behind.
SourceIDSet::Kind SourceIDSet::parse(std::string_view id, uint64_t& number) {
  Kind kind;
  std::string_view digits;
  if (id.size() == PHOTO_PREFIX.size() + 16 && id.starts_with(PHOTO_PREFIX)) {
    kind = Kind::PHOTO;
    digits = id.substr(PHOTO_PREFIX.size());
  } else if (id.size() == VIDEO_PREFIX.size() + 16 && id.starts_with(VIDEO_PREFIX)) {
    kind = Kind::VIDEO;
    digits = id.substr(VIDEO_PREFIX.size());
  } else {
    return Kind::OTHER;
  }
  // Only the form this class writes back: upper-case digits stay text, so they round-trip.
  number = 0;
  for (char c : digits) {
    int value = hex_value(c);
    if (value < 0) return Kind::OTHER;
    // Sixteen digits of four bits fill the 64 exactly, so nothing is shifted out. Digits ending in
    // 1f after zeros give 1 * 16 + 15 = 31.
    number = (number << 4) | static_cast<uint64_t>(value);
  }
  return kind;
}

bool SourceIDSet::collect(std::string_view id, std::vector<uint64_t>& photos, std::vector<uint64_t>& videos) {
  uint64_t number = 0;
  Kind kind = parse(id, number);
  if (kind == Kind::OTHER) return false;
  (kind == Kind::PHOTO ? photos : videos).push_back(number);
  return true;
}

// Writes no terminating zero, so callers need the returned length: 21 for a photo, 22 for a video.
// The buffer must hold that many characters.
size_t SourceIDSet::format(char* buffer, std::string_view prefix, uint64_t number) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::copy(prefix.begin(), prefix.end(), buffer);
  char* digits = buffer + prefix.size();
  for (int i = 15; i >= 0; --i, number >>= 4) digits[i] = DIGITS[number & 0xf];
  return prefix.size() + 16;
}

bool SourceIDSet::insert(std::string_view id) {
  uint64_t number = 0;
  Kind kind = parse(id, number);
  if (kind == Kind::OTHER) return others_.emplace(id).second;
  auto& numbers = kind == Kind::PHOTO ? photos_ : videos_;
  auto at = std::lower_bound(numbers.begin(), numbers.end(), number);
  if (at != numbers.end() && *at == number) return false;
  // The position found is the first number not smaller than the new one, so inserting there keeps
  // the order.
  numbers.insert(at, number);
  return true;
}

size_t SourceIDSet::erase(std::string_view id) {
  uint64_t number = 0;
  Kind kind = parse(id, number);
  if (kind == Kind::OTHER) {
    auto found = others_.find(id);
    if (found == others_.end()) return 0;
    others_.erase(found);
    return 1;
  }
  auto& numbers = kind == Kind::PHOTO ? photos_ : videos_;
  auto at = std::lower_bound(numbers.begin(), numbers.end(), number);
  if (at == numbers.end() || *at != number) return 0;
  numbers.erase(at);
  return 1;
}

size_t SourceIDSet::erase_many(const std::vector<std::string>& ids) {
  std::vector<uint64_t> photos, videos;
  size_t erased = 0;
  for (const std::string& id : ids)
    if (!collect(id, photos, videos)) erased += others_.erase(id);
  // One pass over each array instead of a shift per id.
  auto remove = [&erased](std::vector<uint64_t>& numbers, std::vector<uint64_t>& doomed) {
    if (doomed.empty()) return;
    std::sort(doomed.begin(), doomed.end());
    const size_t before = numbers.size();
    // Keeps the survivors in order. An id listed twice counts once, since the total comes from the
    // change in size.
    std::erase_if(numbers, [&](uint64_t n) { return std::binary_search(doomed.begin(), doomed.end(), n); });
    erased += before - numbers.size();
  };
  remove(photos_, photos);
  remove(videos_, videos);
  return erased;
}

size_t SourceIDSet::count(std::string_view id) const {
  uint64_t number = 0;
  switch (parse(id, number)) {
    case Kind::PHOTO:
      return std::binary_search(photos_.begin(), photos_.end(), number) ? 1 : 0;
    case Kind::VIDEO:
      return std::binary_search(videos_.begin(), videos_.end(), number) ? 1 : 0;
    case Kind::OTHER:
      break;
  }
  return others_.count(id);
}

void SourceIDSet::Batch::add(std::string_view id) {
  if (!collect(id, photos_, videos_)) set_.others_.emplace(id);
}

void SourceIDSet::Batch::merge() {
  merge_sorted(set_.photos_, photos_);
  merge_sorted(set_.videos_, videos_);
}
