#pragma once
// The hidden files a save writes beside the photo before it takes the photo's place:
// ".NAME-XXXXXX.EXT", and the metadata writer's copies of them ("..NAME-XXXXXX.EXT.YYYYYY"). While a
// save runs it holds a shared lock on the folder; whoever gets the folder's exclusive lock knows that
// no save runs there, so every such file in it is what a save killed half-way left, and removes it.
#include <optional>
#include <string>

namespace SaveTemporaries {

// The save of one file: the folder's shared lock, taken once the leftovers of earlier saves of the
// same file are gone, and a free hidden name beside `target` that keeps its extension (the writers
// choose by it), held until the save ends. Nothing is created under the name. Raises Glib::FileError.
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
};

// Removes from `folder` the leftovers of the saves of every file it has, unless a save runs there.
void remove_stale(const std::string& folder);

}  // namespace SaveTemporaries
