#pragma once
// The command fixture with the library's tags at hand: tags made by path with their media, and the
// library's tags and memberships read back as one comparable picture.
#include <map>
#include <set>

#include "photos/commands/tests/command-fixture.h"
#include "photos/media/saved-search-table.h"
#include "photos/model/hierarchical-tag-utilities.h"
#include "photos/tags/tag-source-collection.h"

namespace CommandsTest {

using Strings = std::vector<std::string>;
// Every tag's path with the names of its media.
using TagPicture = std::map<std::string, std::set<std::string>>;

class TagCommands : public Commands {
 protected:
  void TearDown() override {
    SavedSearchTable::internal_reset();
    Commands::TearDown();
  }

  // Photos p0 .. pN-1 and the global tags.
  void photos_and_tags(int n) { all = make_photos(n); }

  std::shared_ptr<Tag> tag(const std::string& path) const {
    return Tag::global()->fetch_by_name(path, false);
  }

 public:
  // The tag at the path (and its parents, which a path needs) carrying the given photos.
  std::shared_ptr<Tag> make(const std::string& path, const std::vector<int>& photos = {}) {
    auto parents = HierarchicalTagUtilities::enumerate_parent_paths(path);
    for (const auto& parent : parents)
      if (!tag(parent)) {
        if (auto flat = tag(HierarchicalTagUtilities::hierarchical_to_flat(parent)))
          flat->promote();
        else
          Tag::for_path(parent);
      }
    auto made = Tag::for_path(path);
    MediaSourceList media;
    for (int i : photos) media.push_back(all[i]);
    if (!media.empty()) made->attach_many(media);
    return made;
  }

 protected:
  static TagPicture picture() {
    TagPicture result;
    for (const auto& object : Tag::global()->get_all()) {
      auto t = std::dynamic_pointer_cast<Tag>(object);
      auto& names = result[t->get_path()];
      for (const auto& m : t->get_sources()) names.insert(m->get_name());
    }
    return result;
  }

  std::vector<std::shared_ptr<LibraryPhoto>> all;
};

}  // namespace CommandsTest
