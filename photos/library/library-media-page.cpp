/*
 * Fills a thumbnail page from several source collections with the media that pass one predicate.
 * The constructor makes a single view manager from the predicate, uses it to pick the objects each
 * collection already holds, and hands the same manager to that collection's monitor, so that one
 * rule stands behind both. The page keeps the monitors as members for as long as it lives.
 */
#include "photos/library/library-media-page.h"

#include "photos/media/media-source-collection.h"
#include "photos/media/media-source.h"
#include "photos/pages/checkerboard/thumbnail.h"

namespace {

class PassingViewManager : public ThumbnailViewManager {
 public:
  explicit PassingViewManager(LibraryMediaPage::Predicate predicate) : predicate_(std::move(predicate)) {}
  bool include_in_view(DataSource& source) override {
    auto* media = dynamic_cast<MediaSource*>(&source);
    // An object that is no MediaSource is refused before the predicate is asked. An empty
    // std::function throws when called, so its emptiness is tested first.
    return media && (!predicate_ || predicate_(*media));
  }

 private:
  LibraryMediaPage::Predicate predicate_;
};

}  // namespace

std::unique_ptr<LibraryMediaPage> LibraryMediaPage::create(
    const std::string& name, const std::vector<std::shared_ptr<MediaSourceCollection>>& collections,
    Predicate predicate) {
  return std::make_unique<LibraryMediaPage>(name, collections, std::move(predicate));
}

LibraryMediaPage::LibraryMediaPage(const std::string& name,
                                   const std::vector<std::shared_ptr<MediaSourceCollection>>& collections,
                                   Predicate predicate)
    : CheckerboardPage(name) {
  get_checkerboard_layout().set_scale(Thumbnail::DEFAULT_SCALE);
  auto manager = std::make_shared<PassingViewManager>(std::move(predicate));
  for (const auto& collection : collections) {
    if (!collection) continue;
    DataObjectList initial;
    for (const auto& object : collection->get_all())
      if (auto* source = dynamic_cast<DataSource*>(object.get()); source && manager->include_in_view(*source))
        initial.push_back(object);
    monitors_.push_back(get_view()->monitor_source_collection(collection, manager, nullptr, initial));
  }
}
