/*
 * Builds the grid page of the library's photos. The constructor sets up the toolbar and menus,
 * then the filter, and last a monitor that starts with the photos the global collection already
 * holds; without that collection no monitor is made.
 */
#include "photos/library/library-photos-page.h"

#include <glib/gi18n-lib.h>

#include "photos/library-photo/library-photo-source-collection.h"
#include "photos/library-photo/library-photo.h"
#include "photos/pages/checkerboard/thumbnail.h"

LibraryPhotosPage::LibraryPhotosPage() : CheckerboardPage(_("Photos")) {
  init_toolbar("/CollectionToolbar");
  init_item_context_menu("/CollectionContextMenu");
  init_page_context_menu("/CollectionContextMenu");
  get_checkerboard_layout().set_scale(Thumbnail::DEFAULT_SCALE);
  // Installed before the monitor brings in the photos, so the filter is in place when they arrive.
  get_view()->install_view_filter(search_filter_);
  if (const auto& photos = LibraryPhoto::global())
    monitor_ = get_view()->monitor_source_collection(photos, std::make_shared<ThumbnailViewManager>(), nullptr,
                                                     photos->get_all());
}

void LibraryPhotosPage::init_collect_ui_filenames(std::vector<std::string>& files) {
  files.push_back("collection.ui");
}

void LibraryPhotosPage::init_collect_injection_groups(InjectionGroups& groups) {
  auto view = std::make_shared<InjectionGroup>("/MediaViewMenu/ViewExtrasFullscreenSlideshowPlaceholder");
  view->add_menu_item("Fullscreen", "CommonFullscreen");
  groups.push_back(view);
}
