/*
 * Builds the Library section and keeps its hideable entries in step with the library. A collection
 * signal makes an entry recompute its visibility; if the value changed, the entry emits, and the
 * branch grafts or prunes it in evaluate. Grafted entries are sorted by the numbers in positions_,
 * so an entry that returns lands at its old place whatever the order of the calls. The branch
 * holds a shared pointer to its entries throughout, so a pruned entry lives on and can be grafted
 * again.
 */
#include "photos/library/library-branch.h"

#include <giomm/themedicon.h>
#include <glib/gi18n-lib.h>

#include "photos/commands/command-manager.h"
#include "photos/commands/media-property-commands.h"
#include "photos/library-photo/library-photo-source-collection.h"
#include "photos/library-photo/library-photo.h"
#include "photos/library/library-collection-pages.h"
#include "photos/library/import-queue/library-import-queue-sidebar-entry.h"
#include "photos/library/library-offline-sidebar-entry.h"
#include "photos/library/library-trash-sidebar-entry.h"
#include "photos/media/media-collection-registry.h"
#include "photos/media/media-interfaces.h"
#include "photos/media/media-source-collection.h"
#include "photos/media/media-source.h"
#include "photos/video/video-source-collection.h"
#include "photos/windows/app-window.h"

namespace {

// Empty when there is no registry, so the loops over it connect nothing and count nothing.
std::vector<std::shared_ptr<MediaSourceCollection>> media_collections() {
  if (auto registry = MediaCollectionRegistry::get_instance()) return registry->get_all();
  return {};
}

}  // namespace

// The early return matters: sources may signal many times without changing the answer, and
// listeners hear only real changes. The new value is stored before the signal goes out, because
// LibraryBranch::evaluate reads it back through get_visible.
void LibraryHideablePageEntry::set_visible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  visibility_changed_.emit(visible);
}

LibraryPhotosEntry::LibraryPhotosEntry() : LibraryNamedPageEntry(_("Photos"), "folder-pictures", true) {}
std::unique_ptr<Page> LibraryPhotosEntry::create_page() { return std::make_unique<LibraryPhotosPage>(); }

LibraryRawsEntry::LibraryRawsEntry() : LibraryNamedPageEntry(_("Raw Photos"), "accessories-camera", true) {}
std::unique_ptr<Page> LibraryRawsEntry::create_page() { return std::make_unique<LibraryRawsPage>(); }

LibraryVideosEntry::LibraryVideosEntry() : LibraryNamedPageEntry(_("Videos"), "folder-videos", true) {
  if (auto videos = VideoSourceCollection::global()) {
    visibility_sources_ += videos->signal_items_added().connect([this](const DataObjectList&) { update_visibility(); });
    visibility_sources_ +=
        videos->signal_items_removed().connect([this](const DataObjectList&) { update_visibility(); });
  }
  // visible_ starts false, so a library that already has videos needs this first computation. It
  // has to run in this class's constructor: in a base constructor the virtual compute_visible
  // would not reach the override.
  update_visibility();
}
std::unique_ptr<Page> LibraryVideosEntry::create_page() { return std::make_unique<LibraryVideosPage>(); }
bool LibraryVideosEntry::compute_visible() {
  auto videos = VideoSourceCollection::global();
  return videos && videos->get_count() > 0;
}

LibraryFlaggedSidebarEntry::LibraryFlaggedSidebarEntry() : LibraryNamedPageEntry(_("Flagged"), "edit-flag", false) {
  for (const auto& collection : media_collections())
    visibility_sources_ += collection->signal_flagged_contents_altered().connect([this] { update_visibility(); });
  update_visibility();
}
std::unique_ptr<Page> LibraryFlaggedSidebarEntry::create_page() { return std::make_unique<FlaggedPage>(); }
bool LibraryFlaggedSidebarEntry::compute_visible() {
  size_t count = 0;
  // Adds up the flagged items of all media collections, so one flagged video keeps the entry
  // visible when no photo is flagged.
  for (const auto& collection : media_collections()) count += collection->get_flagged().size();
  return count > 0;
}
bool LibraryFlaggedSidebarEntry::internal_drop_received(const std::vector<std::shared_ptr<MediaSource>>& media) {
  if (auto manager = AppWindow::get_command_manager())
    manager->execute(std::make_shared<FlagUnflagCommand>(media, true));
  return true;
}

LibraryLastImportSidebarEntry::LibraryLastImportSidebarEntry()
    : LibraryNamedPageEntry(_("Last Import"), "document-open-recent", false) {
  for (const auto& collection : media_collections())
    visibility_sources_ += collection->signal_import_roll_altered().connect([this] { update_visibility(); });
  update_visibility();
}
std::unique_ptr<Page> LibraryLastImportSidebarEntry::create_page() { return std::make_unique<LastImportPage>(); }
bool LibraryLastImportSidebarEntry::compute_visible() {
  auto registry = MediaCollectionRegistry::get_instance();
  return registry && registry->get_last_import_id().has_value();
}

LibraryBranch::LibraryBranch()
    : SidebarBranch(std::make_shared<SidebarGrouping>(_("Library")),
                    SidebarBranchOptions{SidebarBranchOptions::STARTUP_OPEN_GROUPING},
                    [this](SidebarEntry& a, SidebarEntry& b) { return get_position(a) - get_position(b); }) {
  // The entries compute their visibility while being made, before the branch listens to them;
  // follow makes up for that by evaluating once.
  photos_entry_ = std::make_shared<LibraryPhotosEntry>();
  videos_entry_ = std::make_shared<LibraryVideosEntry>();
  raws_entry_ = std::make_shared<LibraryRawsEntry>();
  last_imported_entry_ = std::make_shared<LibraryLastImportSidebarEntry>();
  flagged_entry_ = std::make_shared<LibraryFlaggedSidebarEntry>();
  import_queue_entry_ = std::make_shared<LibraryImportQueueSidebarEntry>();
  offline_entry_ = std::make_shared<LibraryOfflineSidebarEntry>();
  trash_entry_ = std::make_shared<LibraryTrashSidebarEntry>();

  insert(photos_entry_, PHOTOS);
  insert(raws_entry_, RAWS);
  follow(videos_entry_, VIDEOS);
  follow(flagged_entry_, FLAGGED);
  follow(last_imported_entry_, LAST_IMPORT);
  follow(import_queue_entry_, IMPORT_QUEUE);
  follow(offline_entry_, OFFLINE);
  insert(trash_entry_, TRASH);
}

// The slots capture this and sit in signals of entries that others may still share, so they are
// cut before the branch goes.
LibraryBranch::~LibraryBranch() { connections_.clear(); }

int LibraryBranch::get_position(const SidebarEntry& entry) const {
  auto it = positions_.find(&entry);
  return it == positions_.end() ? -1 : it->second;
}

void LibraryBranch::insert(const EntryPtr& entry, int position) {
  // The position must be recorded before the graft, since the comparator looks it up while placing
  // the entry; without it the entry would count as -1 and sort ahead of Photos.
  positions_[entry.get()] = position;
  graft(*get_root(), entry);
}

void LibraryBranch::follow(const std::shared_ptr<LibraryHideablePageEntry>& entry, int position) {
  // The slot is stored in the entry's own signal, so a shared pointer captured there would keep
  // the entry alive for as long as the connection lasts.
  std::weak_ptr<LibraryHideablePageEntry> weak = entry;
  connections_ += entry->signal_visibility_changed().connect([this, weak, position](bool) {
    if (auto e = weak.lock()) evaluate(e, position);
  });
  evaluate(entry, position);
}

void LibraryBranch::evaluate(const std::shared_ptr<LibraryHideablePageEntry>& entry, int position) {
  // Comparing the wanted state with the actual one makes repeated calls harmless: nothing happens
  // when a visible entry is already in or a hidden one is already out. Pruning leaves the number
  // in positions_.
  const bool present = has_entry(*entry);
  if (entry->get_visible() && !present)
    insert(entry, position);
  else if (!entry->get_visible() && present)
    prune(*entry);
}
