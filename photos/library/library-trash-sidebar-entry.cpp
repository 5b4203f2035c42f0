/*
 * Chooses the entry's icon by looking through the trash counts of the registered collections, and
 * emits the new choice whenever one of them reports a change. The two icons are shared by all
 * instances and made on first need. A drop becomes a command run by the window's command manager.
 */
#include "photos/library/library-trash-sidebar-entry.h"

#include <giomm/themedicon.h>
#include <glib/gi18n-lib.h>

#include "photos/commands/command-manager.h"
#include "photos/commands/media-property-commands.h"
#include "photos/media/media-collection-registry.h"
#include "photos/media/media-source-collection.h"
#include "photos/pages/trash/trash-page.h"
#include "photos/windows/app-window.h"

namespace {

// Both icons are set and cleared together, so testing full_icon alone answers for the pair.
SidebarIcon full_icon;
SidebarIcon empty_icon;

std::vector<std::shared_ptr<MediaSourceCollection>> media_collections() {
  if (auto registry = MediaCollectionRegistry::get_instance()) return registry->get_all();
  return {};
}

}  // namespace

void LibraryTrashSidebarEntry::init() {
  full_icon = Gio::ThemedIcon::create("user-trash-full");
  empty_icon = Gio::ThemedIcon::create("user-trash");
}

void LibraryTrashSidebarEntry::terminate() {
  full_icon.reset();
  empty_icon.reset();
}

LibraryTrashSidebarEntry::LibraryTrashSidebarEntry() {
  if (!full_icon) init();
  for (const auto& collection : media_collections())
    connections_ += collection->signal_trashcan_contents_altered().connect(
        [this](const DataSourceList*, const DataSourceList*) { signal_sidebar_icon_changed().emit(get_sidebar_icon()); });
}

LibraryTrashSidebarEntry::~LibraryTrashSidebarEntry() { connections_.clear(); }

std::string LibraryTrashSidebarEntry::get_sidebar_name() { return _("Trash"); }

SidebarIcon LibraryTrashSidebarEntry::get_sidebar_icon() {
  if (!full_icon) init();
  // One collection with trash is enough: counts of 0 and 3 give the full icon, 0 and 0 the empty
  // one.
  for (const auto& collection : media_collections())
    if (collection->get_trashcan_count() > 0) return full_icon;
  return empty_icon;
}

bool LibraryTrashSidebarEntry::internal_drop_received(const std::vector<std::shared_ptr<MediaSource>>& media) {
  // The true chooses the direction, into the trash.
  if (auto manager = AppWindow::get_command_manager())
    manager->execute(std::make_shared<TrashUntrashPhotosCommand>(media, true));
  return true;
}

std::unique_ptr<Page> LibraryTrashSidebarEntry::create_page() { return std::make_unique<TrashPage>(); }
