/*
 * Orders direct photos by file name: the collection gets its comparator in the constructor, then
 * hands the global photos to monitoring with a manager that makes their views, whose cached keys
 * the comparator reads.
 */
#include "photos/direct/direct-view.h"

#include <glib.h>

#include "photos/direct/direct-photo-source-collection.h"
#include "photos/direct/direct-photo.h"
#include "photos/direct/direct-view-collection.h"

DirectView::DirectView(const std::shared_ptr<DirectPhoto>& photo) : PhotoView(photo), file_(photo->get_file()) {}

const std::string& DirectView::get_collate_key() const {
  if (!collate_key_) {
    const std::string name = file_->get_basename();
    gchar* key = g_utf8_collate_key_for_filename(name.c_str(), -1);
    // The key is copied before g_free releases it; a null key becomes an empty string, so it is
    // not computed again.
    collate_key_ = key ? key : "";
    g_free(key);
  }
  return *collate_key_;
}

namespace {

class DirectViewManager : public ViewManager {
 public:
  std::shared_ptr<DataView> create_view(const std::shared_ptr<DataSource>& source) override {
    // A source of another type gives a null view.
    auto photo = std::dynamic_pointer_cast<DirectPhoto>(source);
    return photo ? std::make_shared<DirectView>(photo) : nullptr;
  }
};

}  // namespace

std::shared_ptr<DirectViewCollection> DirectViewCollection::create() {
  std::shared_ptr<DirectViewCollection> collection(new DirectViewCollection());
  collection->start_monitoring();
  return collection;
}

DirectViewCollection::DirectViewCollection() : ViewCollection("DirectViewCollection") {
  set_comparator(
      [](const DataObject& a, const DataObject& b) -> int64_t {
        // The unchecked casts rely on this collection holding DirectViews alone. Byte order of the
        // keys puts "img2.jpg" before "img10.jpg".
        return g_strcmp0(static_cast<const DirectView&>(a).get_collate_key().c_str(),
                         static_cast<const DirectView&>(b).get_collate_key().c_str());
      },
      // A file's name never changes with its photo: no alteration moves a view.
      [](const DataObject&, const Alteration&) { return false; });
}

void DirectViewCollection::start_monitoring() {
  // Without global photos nothing is monitored, so DirectPhoto::init must come before create().
  if (const auto& photos = DirectPhoto::global())
    monitor_source_collection(photos, std::make_shared<DirectViewManager>(), nullptr, photos->get_all());
}
