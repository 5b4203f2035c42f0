#pragma once
// The set of source ids a tag row stores. A large library's tags name hundreds of thousands of
// media, nearly all by the two standard forms ("thumb" or "video-" and sixteen lower-case hexadecimal
// digits): those are kept as numbers in sorted arrays, eight bytes each; any other text as itself.
// Texts go in and come out exactly as given.
#include <cstdint>
#include <initializer_list>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class SourceIDSet {
 public:
  SourceIDSet() = default;
  SourceIDSet(std::initializer_list<std::string_view> ids) { insert_many(ids.begin(), ids.end()); }
  template <class It>
  SourceIDSet(It first, It last) {
    insert_many(first, last);
  }

  // Whether the id was new.
  bool insert(std::string_view id);
  bool emplace(std::string_view id) { return insert(id); }
  // Many at once, in one sort: a single insert into a large set moves its tail.
  template <class It>
  void insert_many(It first, It last) {
    Batch batch(*this);
    for (; first != last; ++first) batch.add(*first);
    batch.merge();
  }
  size_t erase(std::string_view id);
  // Erases those present; how many went.
  size_t erase_many(const std::vector<std::string>& ids);
  size_t count(std::string_view id) const;
  bool empty() const { return photos_.empty() && videos_.empty() && others_.empty(); }
  size_t size() const { return photos_.size() + videos_.size() + others_.size(); }
  bool operator==(const SourceIDSet& other) const = default;

  // Every id: the photos by row id, the videos by row id, then the others in byte order.
  template <class F>
  void for_each(F&& f) const {
    char buffer[32];
    for (uint64_t id : photos_) f(std::string_view(buffer, format(buffer, PHOTO_PREFIX, id)));
    for (uint64_t id : videos_) f(std::string_view(buffer, format(buffer, VIDEO_PREFIX, id)));
    for (const std::string& id : others_) f(std::string_view(id));
  }
  // The same ids in the same order, the standard forms by their row ids, so a reader resolves them
  // without making and parsing texts. Row ids are signed: a larger number comes as its text.
  template <class P, class V, class T>
  void for_each_row_id(P&& photo, V&& video, T&& text) const {
    char buffer[32];
    for (uint64_t id : photos_)
      if (id <= INT64_MAX) photo(static_cast<int64_t>(id));
      else text(std::string_view(buffer, format(buffer, PHOTO_PREFIX, id)));
    for (uint64_t id : videos_)
      if (id <= INT64_MAX) video(static_cast<int64_t>(id));
      else text(std::string_view(buffer, format(buffer, VIDEO_PREFIX, id)));
    for (const std::string& id : others_) text(std::string_view(id));
  }

 private:
  static constexpr std::string_view PHOTO_PREFIX = "thumb";
  static constexpr std::string_view VIDEO_PREFIX = "video-";
  enum class Kind { PHOTO, VIDEO, OTHER };

  // Collects ids, then merges them into the set.
  class Batch {
   public:
    explicit Batch(SourceIDSet& set) : set_(set) {}
    void add(std::string_view id);
    void merge();

   private:
    SourceIDSet& set_;
    std::vector<uint64_t> photos_, videos_;
  };

  static Kind parse(std::string_view id, uint64_t& number);
  // Appends the id's number to the array of its kind; false for an id kept as text.
  static bool collect(std::string_view id, std::vector<uint64_t>& photos, std::vector<uint64_t>& videos);
  static size_t format(char* buffer, std::string_view prefix, uint64_t number);

  std::vector<uint64_t> photos_, videos_;
  std::set<std::string, std::less<>> others_;
};
