#pragma once
// The hidden files a save writes beside the photo before it takes the photo's place:
// ".NAME.halcyra-save-XXXXXX.EXT", and the metadata writer's copies of them
// ("..NAME.halcyra-save-XXXXXX.EXT.halcyra-metadata-YYYYYY"). Only names with these marks are taken
// for leftovers: a user's own hidden files beside the photo may look like anything else. While a
// save runs it holds a shared lock on the folder; whoever gets the folder's exclusive lock knows that
// no save runs there, so every such file in it is what a save killed half-way left, and removes it.
#include <optional>
#include <string>

namespace SaveTemporaries {

// What every save's file carries in its name, before its random part.
inline constexpr const char* kMark = ".halcyra-save-";

// The save of one file: the folder's shared lock, taken once the leftovers of earlier saves of the
// same file are gone, and a hidden file beside `target` that keeps its extension (the writers choose
// by it), made exclusively and held open until the save ends: the writers write into it. Raises
// Glib::FileError.
class Save {
 public:
  explicit Save(const std::string& target);
  ~Save();
  Save(const Save&) = delete;
  Save& operator=(const Save&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int folder_ = -1;
  int file_ = -1;
};

// Removes from `folder` the leftovers of the saves of every file it has, unless a save runs there.
void remove_stale(const std::string& folder);

}  // namespace SaveTemporaries
