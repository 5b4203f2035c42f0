/*
 * Keeps a page's tiles in step with a bin that the photo and video collections each hold. A
 * derived page names the bin by two member pointers, one for its change signal and one for its
 * contents, and passes a function that makes the tiles. Both the first filling and later changes
 * go through on_bin_altered, so one set of rules decides which media get a tile.
 */
#include "photos/pages/trash/media-bin-page.h"

#include "photos/library-photo/library-photo-source-collection.h"
#include "photos/library-photo/library-photo.h"
#include "photos/pages/collection/library-navigation.h"
#include "photos/video/video-source-collection.h"

MediaBinPage::MediaBinPage(const std::string& name, MakeTile make_tile)
    : CheckerboardPage(name), make_tile_(std::move(make_tile)), tracker_(get_view()) {}

// The handlers capture this, so the connections go first, while the view and the tile maker still
// exist.
MediaBinPage::~MediaBinPage() { connections_.clear(); }

void MediaBinPage::follow_bins(BinSignal altered, BinContents contents) {
  std::vector<std::shared_ptr<MediaSourceCollection>> collections;
  if (auto photos = LibraryPhoto::global()) collections.push_back(photos);
  if (auto videos = VideoSourceCollection::global()) collections.push_back(videos);
  for (const auto& collection : collections)
    connections_ += ((*collection).*altered)().connect(
        [this](const DataSourceList* added, const DataSourceList* removed) { on_bin_altered(added, removed); });
  // The signals tell only of later changes, so what the bins hold already is fed in by hand.
  for (const auto& collection : collections) {
    DataSourceList held;
    for (const auto& media : ((*collection).*contents)()) held.push_back(media);
    on_bin_altered(&held, nullptr);
  }
}

// Either list may be null, meaning nothing changed on that side.
void MediaBinPage::on_bin_altered(const DataSourceList* added, const DataSourceList* removed) {
  if (added) {
    DataObjectList views;
    for (const auto& source : *added)
      // A source announced again keeps its one tile.
      if (auto media = std::dynamic_pointer_cast<MediaSource>(source); media && !get_view()->has_view_for_source(*media))
        views.push_back(make_tile_(media));
    if (!views.empty()) get_view()->add_many(views);
    hide_welcome_when_filled();
  }
  // Tiles are marked first and removed together; a source without a tile is skipped.
  if (removed && !removed->empty()) {
    auto marker = get_view()->start_marking();
    for (const auto& source : *removed)
      if (auto view = get_view()->get_view_for_source(*source)) marker->mark(view);
    get_view()->remove_marked(*marker);
  }
}

void MediaBinPage::switched_to() {
  CheckerboardPage::switched_to();
  hide_welcome_when_filled();
}

void MediaBinPage::hide_welcome_when_filled() {
  const auto& toggle = LibraryNavigation::get().toggle_welcome_page;
  // The welcome page belongs to the window, so a page out of view leaves it alone. The callback
  // may be unset.
  if (toggle && is_in_view() && get_view()->get_count() > 0) toggle(false, "", "", false);
}

MediaSourceList MediaBinPage::selected_media() const {
  MediaSourceList media;
  for (const auto& source : get_view()->get_selected_sources())
    if (auto m = std::dynamic_pointer_cast<MediaSource>(source)) media.push_back(m);
  return media;
}
