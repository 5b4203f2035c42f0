/*
 * Counts the items in the offline bins of the registered collections to decide whether its sidebar
 * entry shows. The constructor connects to the collections registered at that moment, then updates
 * the visibility once itself, because the signals report changes and not the state at the start.
 */
#include "photos/library/library-offline-sidebar-entry.h"

#include <glib/gi18n-lib.h>

#include "photos/media/media-collection-registry.h"
#include "photos/media/media-source-collection.h"
#include "photos/pages/offline/offline-page.h"

namespace {

std::vector<std::shared_ptr<MediaSourceCollection>> media_collections() {
  // Without a registry the list is empty and the total is 0.
  if (auto registry = MediaCollectionRegistry::get_instance()) return registry->get_all();
  return {};
}

}  // namespace

LibraryOfflineSidebarEntry::LibraryOfflineSidebarEntry() : LibraryNamedPageEntry(_("Missing Files"), "process-stop", true) {
  for (const auto& collection : media_collections())
    visibility_sources_ += collection->signal_offline_contents_altered().connect(
        [this](const DataSourceList*, const DataSourceList*) { update_visibility(); });
  update_visibility();
}

// The handlers capture this, so they are cut before the object goes.
LibraryOfflineSidebarEntry::~LibraryOfflineSidebarEntry() { visibility_sources_.clear(); }

int LibraryOfflineSidebarEntry::get_total_offline() {
  size_t total = 0;
  for (const auto& collection : media_collections()) total += collection->get_offline_bin().get_count();
  return static_cast<int>(total);
}

std::unique_ptr<Page> LibraryOfflineSidebarEntry::create_page() { return std::make_unique<OfflinePage>(); }
