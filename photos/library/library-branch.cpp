#include "photos/library/library-branch.h"

#include <giomm/themedicon.h>
#include <glib/gi18n-lib.h>

#include "photos/commands/command-manager.h"
#include "photos/library-photo/library-photo-source-collection.h"
#include "photos/library-photo/library-photo.h"
#include "photos/library/library-media-page.h"
#include "photos/library/library-photos-page.h"
#include "photos/media/media-collection-registry.h"
#include "photos/media/media-interfaces.h"
#include "photos/media/media-source-collection.h"
#include "photos/media/media-source.h"
#include "photos/video/video-source-collection.h"
#include "photos/windows/app-window.h"

namespace {

std::vector<std::shared_ptr<MediaSourceCollection>> media_collections() {
  if (auto registry = MediaCollectionRegistry::get_instance()) return registry->get_all();
  return {};
}

// Flags dropped media, and unflags them on undo.
class FlagDroppedMediaCommand : public Command {
 public:
  explicit FlagDroppedMediaCommand(std::vector<std::shared_ptr<Flaggable>> media)
      : Command(_("Flag"), _("Flag selected photos")), media_(std::move(media)) {}
  void execute() override {
    for (const auto& m : media_) m->mark_flagged();
  }
  void undo() override {
    for (const auto& m : media_) m->mark_unflagged();
  }

 private:
  std::vector<std::shared_ptr<Flaggable>> media_;
};

}  // namespace

void LibraryHideablePageEntry::set_visible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  visibility_changed_.emit(visible);
}

LibraryPhotosEntry::LibraryPhotosEntry() : icon_(Gio::ThemedIcon::create("folder-pictures")) {}
std::string LibraryPhotosEntry::get_sidebar_name() { return _("Photos"); }
std::unique_ptr<Page> LibraryPhotosEntry::create_page() { return std::make_unique<LibraryPhotosPage>(); }

LibraryRawsEntry::LibraryRawsEntry() : icon_(Gio::ThemedIcon::create("accessories-camera")) {}
std::string LibraryRawsEntry::get_sidebar_name() { return _("Raw Photos"); }
std::unique_ptr<Page> LibraryRawsEntry::create_page() {
  std::vector<std::shared_ptr<MediaSourceCollection>> photos{LibraryPhoto::global()};
  return LibraryMediaPage::create(_("Raw Photos"), photos, [](MediaSource& media) {
    auto* photo = dynamic_cast<PhotoSource*>(&media);
    return photo && photo->get_master_file_format() == PhotoFileFormat::RAW;
  });
}

LibraryVideosEntry::LibraryVideosEntry() : icon_(Gio::ThemedIcon::create("folder-videos")) {
  if (auto videos = VideoSourceCollection::global()) {
    connections_ += videos->signal_items_added().connect([this](const DataObjectList&) { update_visibility(); });
    connections_ += videos->signal_items_removed().connect([this](const DataObjectList&) { update_visibility(); });
  }
  update_visibility();
}
std::string LibraryVideosEntry::get_sidebar_name() { return _("Videos"); }
std::unique_ptr<Page> LibraryVideosEntry::create_page() {
  std::vector<std::shared_ptr<MediaSourceCollection>> videos{VideoSourceCollection::global()};
  return LibraryMediaPage::create(_("Videos"), videos, {});
}
void LibraryVideosEntry::update_visibility() {
  auto videos = VideoSourceCollection::global();
  set_visible(videos && videos->get_count() > 0);
}

LibraryFlaggedSidebarEntry::LibraryFlaggedSidebarEntry() {
  for (const auto& collection : media_collections())
    connections_ += collection->signal_flagged_contents_altered().connect([this] { update_visibility(); });
  update_visibility();
}
std::string LibraryFlaggedSidebarEntry::get_sidebar_name() { return _("Flagged"); }
SidebarIcon LibraryFlaggedSidebarEntry::get_sidebar_icon() { return Gio::ThemedIcon::create("edit-flag"); }
std::unique_ptr<Page> LibraryFlaggedSidebarEntry::create_page() {
  std::vector<std::shared_ptr<MediaSourceCollection>> collections = media_collections();
  return LibraryMediaPage::create(_("Flagged"), collections, [](MediaSource& media) {
    auto* flaggable = dynamic_cast<Flaggable*>(&media);
    return flaggable && flaggable->is_flagged();
  });
}
void LibraryFlaggedSidebarEntry::update_visibility() {
  size_t count = 0;
  for (const auto& collection : media_collections()) count += collection->get_flagged().size();
  set_visible(count > 0);
}
bool LibraryFlaggedSidebarEntry::internal_drop_received(const std::vector<std::shared_ptr<MediaSource>>& media) {
  std::vector<std::shared_ptr<Flaggable>> flaggable;
  for (const auto& m : media)
    if (auto f = std::dynamic_pointer_cast<Flaggable>(m)) flaggable.push_back(f);
  if (auto manager = AppWindow::get_command_manager())
    manager->execute(std::make_shared<FlagDroppedMediaCommand>(std::move(flaggable)));
  return true;
}

LibraryLastImportSidebarEntry::LibraryLastImportSidebarEntry() {
  for (const auto& collection : media_collections())
    connections_ += collection->signal_import_roll_altered().connect([this] { update_visibility(); });
  update_visibility();
}
std::string LibraryLastImportSidebarEntry::get_sidebar_name() { return _("Last Import"); }
SidebarIcon LibraryLastImportSidebarEntry::get_sidebar_icon() {
  return Gio::ThemedIcon::create("document-open-recent");
}
std::unique_ptr<Page> LibraryLastImportSidebarEntry::create_page() {
  std::vector<std::shared_ptr<MediaSourceCollection>> collections = media_collections();
  auto registry = MediaCollectionRegistry::get_instance();
  const std::optional<ImportID> last = registry ? registry->get_last_import_id() : std::nullopt;
  return LibraryMediaPage::create(_("Last Import"), collections,
                                  [last](MediaSource& media) { return last && media.get_import_id().id == last->id; });
}
void LibraryLastImportSidebarEntry::update_visibility() {
  auto registry = MediaCollectionRegistry::get_instance();
  set_visible(registry && registry->get_last_import_id().has_value());
}

LibraryBranch::LibraryBranch()
    : SidebarBranch(std::make_shared<SidebarGrouping>(_("Library")),
                    SidebarBranchOptions{SidebarBranchOptions::STARTUP_OPEN_GROUPING},
                    [this](SidebarEntry& a, SidebarEntry& b) { return get_position(a) - get_position(b); }) {
  photos_entry_ = std::make_shared<LibraryPhotosEntry>();
  videos_entry_ = std::make_shared<LibraryVideosEntry>();
  raws_entry_ = std::make_shared<LibraryRawsEntry>();
  last_imported_entry_ = std::make_shared<LibraryLastImportSidebarEntry>();
  flagged_entry_ = std::make_shared<LibraryFlaggedSidebarEntry>();

  insert(photos_entry_, PHOTOS);
  insert(raws_entry_, RAWS);
  follow(videos_entry_, VIDEOS);
  follow(flagged_entry_, FLAGGED);
  follow(last_imported_entry_, LAST_IMPORT);
}

LibraryBranch::~LibraryBranch() { connections_.clear(); }

int LibraryBranch::get_position(const SidebarEntry& entry) const {
  auto it = positions_.find(&entry);
  return it == positions_.end() ? -1 : it->second;
}

void LibraryBranch::insert(const EntryPtr& entry, int position) {
  positions_[entry.get()] = position;
  graft(*get_root(), entry);
}

void LibraryBranch::follow(const std::shared_ptr<LibraryHideablePageEntry>& entry, int position) {
  std::weak_ptr<LibraryHideablePageEntry> weak = entry;
  connections_ += entry->signal_visibility_changed().connect([this, weak, position](bool) {
    if (auto e = weak.lock()) evaluate(e, position);
  });
  evaluate(entry, position);
}

void LibraryBranch::evaluate(const std::shared_ptr<LibraryHideablePageEntry>& entry, int position) {
  const bool present = has_entry(*entry);
  if (entry->get_visible() && !present)
    insert(entry, position);
  else if (!entry->get_visible() && present)
    prune(*entry);
}
