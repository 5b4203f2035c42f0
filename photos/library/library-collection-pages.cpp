/*
 * Fills the library pages by mirroring the media collections of the registry into their views.
 * Filtered pages hand one test to an AcceptingViewManager, which mirror_registry applies to the
 * media already there and then passes on to the view's monitoring. The last import page differs in
 * that its test depends on an import id, so it stops monitoring and mirrors again whenever that id
 * changes. Sort settings go through ConfigFacade and are shared by all these pages.
 */
#include "photos/library/library-collection-pages.h"

#include <glib/gi18n-lib.h>

#include "common/log.h"
#include "photos/config/config-facade.h"
#include "photos/formats/photo-file-format.h"
#include "photos/media/media-collection-registry.h"
#include "photos/media/media-interfaces.h"
#include "photos/media/media-source-collection.h"
#include "photos/pages/collection/library-navigation.h"
#include "photos/photo/photo.h"
#include "photos/video/video.h"
#include "photos/core/detail/cast.h"

namespace {

class AcceptingViewManager : public CollectionViewManager {
 public:
  AcceptingViewManager(CollectionPage& page, std::function<bool(MediaSource&)> accepts)
      : CollectionViewManager(page), accepts_(std::move(accepts)) {}
  bool include_in_view(DataSource& source) override {
    // Anything that is not a MediaSource is rejected before the test runs, so the tests can take a
    // reference and need no null check.
    auto* media = PhotosCoreDetail::cast<MediaSource>(&source);
    return media && accepts_(*media);
  }

 private:
  std::function<bool(MediaSource&)> accepts_;
};

// False for a video as well as for a photo of another format, so its negation alone does not mean
// "a photo".
bool is_raw_photo(MediaSource& media) {
  auto* photo = PhotosCoreDetail::cast<Photo>(&media);
  return photo && photo->get_master_file_format() == PhotoFileFormat::RAW;
}

// The welcome page with the import items, for an empty photos or RAW page.
std::string empty_library_message() {
  // The hook is empty until LibraryJoins::install sets it, and returns false when there is no
  // library window; both cases log the warning, and the plain message is returned either way.
  const auto& toggle = LibraryNavigation::get().toggle_welcome_page;
  if (!toggle || !toggle(true, _("Add Some Photos"), _("No Photos were found in your library."), true))
    HLOG_WARNING("Application window is not a library window");
  return _("No photos/videos");
}

}  // namespace

LibraryCollectionPage::LibraryCollectionPage(const std::string& name) : CollectionPage(name) {
  // The window's other pages show their tile actions with nothing selected too.
  init_page_context_menu("/CollectionContextMenu");
}

void LibraryCollectionPage::get_config_photos_sort(bool& ascending, MediaPageSortBy& sort_by) {
  const auto state = ConfigFacade::get_instance()->get_library_photos_sort();
  ascending = state.ascending;
  // The stored number is brought into the enum's range before the cast, so a setting above MAX
  // reads as MAX and one below MIN as MIN.
  sort_by = static_cast<MediaPageSortBy>(
      std::clamp(state.sort_by, static_cast<int>(MediaPageSortBy::MIN), static_cast<int>(MediaPageSortBy::MAX)));
}

void LibraryCollectionPage::set_config_photos_sort(bool ascending, MediaPageSortBy sort_by) {
  ConfigFacade::get_instance()->set_library_photos_sort(ascending, static_cast<int>(sort_by));
}

// Without a registry the view stays empty. A manager that is passed in is shared by all
// collections, so its test must suit photos and videos alike.
void LibraryCollectionPage::mirror_registry(const std::shared_ptr<ThumbnailViewManager>& manager,
                                            const Alteration::Ptr& alteration, const ProgressMonitor& progress) {
  auto registry = MediaCollectionRegistry::get_instance();
  if (!registry) return;
  for (const auto& collection : registry->get_all()) {
    if (!collection) continue;
    std::shared_ptr<ThumbnailViewManager> each = manager ? manager : std::make_shared<CollectionViewManager>(*this);
    DataObjectList initial;
    // The present contents are filtered here, with the same manager that goes to the monitoring,
    // so the starting set and later arrivals follow one rule.
    for (const auto& object : collection->get_all())
      if (auto* source = PhotosCoreDetail::cast<DataSource>(object.get()); source && each->include_in_view(*source))
        initial.push_back(object);
    get_view()->monitor_source_collection(collection, each, alteration, initial, progress);
  }
}

LibraryMainPage::LibraryMainPage(const ProgressMonitor& progress) : LibraryCollectionPage(_("Library")) {
  mirror_registry(nullptr, nullptr, progress);
}

std::string LibraryMainPage::get_back_name() { return _("All Photos"); }

LibraryFilteredPage::LibraryFilteredPage(const std::string& name, std::function<bool(MediaSource&)> accepts,
                                         const Alteration::Ptr& alteration, const ProgressMonitor& progress)
    : LibraryCollectionPage(name) {
  mirror_registry(std::make_shared<AcceptingViewManager>(*this, std::move(accepts)), alteration, progress);
}

LibraryPhotosPage::LibraryPhotosPage(const ProgressMonitor& progress)
    : LibraryFilteredPage(
          _("Photos"), [](MediaSource& m) { return PhotosCoreDetail::cast<Photo>(&m) && !is_raw_photo(m); }, nullptr,
          progress) {}

std::string LibraryPhotosPage::get_view_empty_message() { return empty_library_message(); }

LibraryRawsPage::LibraryRawsPage(const ProgressMonitor& progress)
    : LibraryFilteredPage(_("Raws"), is_raw_photo, nullptr, progress) {}

std::string LibraryRawsPage::get_view_empty_message() { return empty_library_message(); }

LibraryVideosPage::LibraryVideosPage(const ProgressMonitor& progress)
    : LibraryFilteredPage(
          _("Videos"), [](MediaSource& m) { return PhotosCoreDetail::cast<Video>(&m) != nullptr; }, nullptr, progress) {}

FlaggedPage::FlaggedPage()
    : LibraryFilteredPage(
          _("Flagged"),
          [](MediaSource& m) {
            auto* flaggable = PhotosCoreDetail::cast<Flaggable>(&m);
            return flaggable && flaggable->is_flagged();
          },
          Alteration::create("metadata", "flagged"), nullptr) {}

LastImportPage::LastImportPage() : LibraryCollectionPage(_("Last Import")) {
  if (auto registry = MediaCollectionRegistry::get_instance())
    for (const auto& collection : registry->get_all())
      connections_ += collection->signal_import_roll_altered().connect([this] { on_import_rolls_altered(); });
  // Signals report later changes only, so the roll that exists now is loaded by hand.
  on_import_rolls_altered();
}

LastImportPage::~LastImportPage() { connections_.clear(); }

// Three cases: no last import empties the page, the id already shown changes nothing, and a new id
// rebuilds the view. If the page shows roll 5 and roll 9 arrives, the first signal rebuilds for 9,
// and a second one from another collection finds 9 in place and returns.
void LastImportPage::on_import_rolls_altered() {
  auto registry = MediaCollectionRegistry::get_instance();
  const std::optional<ImportID> last = registry ? registry->get_last_import_id() : std::nullopt;
  if (!last) {
    // Forgetting the id lets the same roll be loaded again if it comes back later.
    import_id_.reset();
    get_view()->halt_all_monitoring();
    get_view()->clear();
    return;
  }
  if (import_id_ && import_id_->id == last->id) return;
  import_id_ = last;
  // The old monitoring tests for the previous id, so it has to end before the view is refilled, or
  // media of both rolls could mix.
  get_view()->halt_all_monitoring();
  get_view()->clear();
  // The test outlives this call, so it captures a copy of the number and not the local optional.
  const int64_t id = last->id;
  mirror_registry(std::make_shared<AcceptingViewManager>(
                      *this, [id](MediaSource& m) { return m.get_import_id().id == id; }),
                  alteration_);
}
