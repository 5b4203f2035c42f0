#include "photos/pages/offline/offline-page.h"

#include <glib/gi18n-lib.h>

#include "photos/dialogs/dialogs.h"
#include "photos/pages/collection/library-navigation.h"
#include "photos/library-photo/library-photo-source-collection.h"
#include "photos/library-photo/library-photo.h"
#include "photos/video/video-source-collection.h"
#include "photos/windows/app-window.h"

// The bundle that holds "offline.ui".
extern "C" GResource* photos_offline_ui_get_resource(void);

OfflinePageOfflineView::OfflinePageOfflineView(std::shared_ptr<MediaSource> source) : Thumbnail(std::move(source)) {
  g_assert(get_media_source()->is_offline());
}

namespace {

std::vector<std::shared_ptr<MediaSourceCollection>> offline_collections() {
  std::vector<std::shared_ptr<MediaSourceCollection>> collections;
  if (auto photos = LibraryPhoto::global()) collections.push_back(photos);
  if (auto videos = VideoSourceCollection::global()) collections.push_back(videos);
  return collections;
}

}  // namespace

OfflinePage::OfflinePage() : CheckerboardPage(_("Missing Files")), tracker_(get_view()) {
  (void)photos_offline_ui_get_resource();
  init_item_context_menu("/OfflineContextMenu");
  init_page_context_menu("/OfflineViewMenu");
  init_toolbar("/OfflineToolbar");
  for (const auto& collection : offline_collections())
    connections_ += collection->signal_offline_contents_altered().connect(
        [this](const DataSourceList* added, const DataSourceList* removed) {
          on_offline_contents_altered(added, removed);
        });
  for (const auto& collection : offline_collections()) {
    DataSourceList contents;
    for (const auto& media : collection->get_offline_bin_contents()) contents.push_back(media);
    on_offline_contents_altered(&contents, nullptr);
  }
}

OfflinePage::~OfflinePage() { connections_.clear(); }

void OfflinePage::on_offline_contents_altered(const DataSourceList* added, const DataSourceList* removed) {
  if (added) {
    DataObjectList views;
    for (const auto& source : *added)
      // A source announced again keeps its one tile.
      if (auto media = std::dynamic_pointer_cast<MediaSource>(source); media && !get_view()->has_view_for_source(*media))
        views.push_back(std::make_shared<OfflinePageOfflineView>(media));
    if (!views.empty()) get_view()->add_many(views);
    hide_welcome_when_filled();
  }
  if (removed && !removed->empty()) {
    auto marker = get_view()->start_marking();
    for (const auto& source : *removed)
      if (auto view = get_view()->get_view_for_source(*source)) marker->mark(view);
    get_view()->remove_marked(*marker);
  }
}

void OfflinePage::switched_to() {
  CheckerboardPage::switched_to();
  hide_welcome_when_filled();
}

void OfflinePage::hide_welcome_when_filled() {
  const auto& toggle = LibraryNavigation::get().toggle_welcome_page;
  if (toggle && is_in_view() && get_view()->get_count() > 0) toggle(false, "", "", false);
}

void OfflinePage::init_collect_ui_filenames(std::vector<std::string>& files) {
  CheckerboardPage::init_collect_ui_filenames(files);
  files.push_back("offline.ui");
}

void OfflinePage::init_collect_action_entries(std::vector<ActionEntry>& entries) {
  CheckerboardPage::init_collect_action_entries(entries);
  entries.push_back({"RemoveFromLibrary", "gtk-remove", _("R_emove From Library"), "Delete",
                     _("Remove the selected photos from the library"), [this] { on_remove_from_library(); }});
}

void OfflinePage::update_actions(int selected_count, int count) {
  set_action_sensitive("RemoveFromLibrary", selected_count > 0);
  set_action_important("RemoveFromLibrary", true);
  CheckerboardPage::update_actions(selected_count, count);
}

void OfflinePage::on_remove_from_library() {
  MediaSourceList media;
  for (const auto& source : get_view()->get_selected_sources())
    if (auto m = std::dynamic_pointer_cast<MediaSource>(source)) media.push_back(m);
  if (media.empty()) return;
  if (!remove_offline_dialog(AppWindow::get_instance(), static_cast<int>(media.size()))) return;
  // From 20 items on with the progress dialog; never deleting a file.
  remove_from_app(media, _("Remove From Library"), _("Deleting..."), false);
}
