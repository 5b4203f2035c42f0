/*
 * Lists the offline media and lets the user take selected items out of the library. The base page
 * fills itself from the offline bins through follow_bins and wraps each item in a tile made by the
 * factory given to its constructor; this class adds its own menus, one action and that action's
 * sensitivity.
 */
#include "photos/pages/offline/offline-page.h"

#include <glib/gi18n-lib.h>

#include "photos/dialogs/dialogs.h"
#include "photos/windows/app-window.h"

// The bundle that holds "offline.ui".
extern "C" GResource* photos_offline_ui_get_resource(void);

OfflinePageOfflineView::OfflinePageOfflineView(std::shared_ptr<MediaSource> source) : Thumbnail(std::move(source)) {
  // Reads the source back through the getter because the parameter has been moved from.
  g_assert(get_media_source()->is_offline());
}

OfflinePage::OfflinePage()
    : MediaBinPage(_("Missing Files"), [](const std::shared_ptr<MediaSource>& media) {
        return std::make_shared<OfflinePageOfflineView>(media);
      }) {
  (void)photos_offline_ui_get_resource();
  init_item_context_menu("/OfflineContextMenu");
  init_page_context_menu("/OfflineViewMenu");
  init_toolbar("/OfflineToolbar");
  follow_bins(&MediaSourceCollection::signal_offline_contents_altered,
              &MediaSourceCollection::get_offline_bin_contents);
}

// The base's files stay first, and Page::switched_to merges them in list order.
void OfflinePage::init_collect_ui_filenames(std::vector<std::string>& files) {
  MediaBinPage::init_collect_ui_filenames(files);
  files.push_back("offline.ui");
}

void OfflinePage::init_collect_action_entries(std::vector<ActionEntry>& entries) {
  MediaBinPage::init_collect_action_entries(entries);
  entries.push_back({"RemoveFromLibrary", "gtk-remove", _("R_emove From Library"), "Delete",
                     _("Remove the selected photos from the library"), [this] { on_remove_from_library(); }});
}

void OfflinePage::update_actions(int selected_count, int count) {
  set_action_sensitive("RemoveFromLibrary", selected_count > 0);
  set_action_important("RemoveFromLibrary", true);
  MediaBinPage::update_actions(selected_count, count);
}

void OfflinePage::on_remove_from_library() {
  MediaSourceList media = selected_media();
  // Nothing selected means no question about zero items; a refused dialog also leaves the library
  // as it was.
  if (media.empty()) return;
  if (!remove_offline_dialog(AppWindow::get_instance(), static_cast<int>(media.size()))) return;
  // From 20 items on with the progress dialog; never deleting a file.
  remove_from_app(media, _("Remove From Library"), _("Deleting..."), false);
}
