/*
 * Fills a collection page with the media that match one saved search and adds the actions that
 * work on the search itself. The constructor attaches a filter to each registered media
 * collection, and the view asks that filter about its sources. The remaining overrides extend the
 * base page's UI files and actions, so they call the base version too, while sorting goes through
 * the library's shared setting.
 */
#include "photos/pages/saved-search/saved-search-page.h"

#include <glib/gi18n-lib.h>

#include "photos/commands/command-manager.h"
#include "photos/commands/tag-commands.h"
#include "photos/config/config-facade.h"
#include "photos/dialogs/dialogs.h"
#include "photos/dialogs/saved-search-dialog.h"
#include "photos/media/media-collection-registry.h"
#include "photos/media/media-source-collection.h"
#include "photos/media/saved-search.h"
#include "photos/pages/tag/sidebar-renaming.h"
#include "photos/pages/tag/tag-page.h"
#include "photos/windows/app-window.h"

// Has C linkage to match its definition. The constructor calls it and drops the result; that
// reference alone makes a linker take the defining object out of a static library.
extern "C" GResource* photos_saved_search_ui_get_resource(void);

bool SavedSearchManager::include_in_view(DataSource& source) {
  auto* media = dynamic_cast<MediaSource*>(&source);
  // A source that is not a MediaSource casts to null and is left out without asking the search.
  return media && search_->predicate(*media);
}

SavedSearchPage::SavedSearchPage(const std::shared_ptr<SavedSearch>& search)
    : CollectionPage(search->get_name()), search_(search) {
  (void)photos_saved_search_ui_get_resource();
  // Without a registry the page monitors nothing, and empty entries are skipped. Each collection
  // gets its own manager, all sharing one search.
  if (auto registry = MediaCollectionRegistry::get_instance())
    for (const auto& collection : registry->get_all())
      if (collection)
        get_view()->monitor_source_collection(collection,
                                              std::make_shared<SavedSearchManager>(*this, search_), nullptr);
  init_page_sidebar_menu("/SearchContextMenu");
}

void SavedSearchPage::get_config_photos_sort(bool& ascending, MediaPageSortBy& sort_by) {
  // The order is the library's, not one kept per search, so changing it on this page changes that
  // setting.
  const auto state = ConfigFacade::get_instance()->get_library_photos_sort();
  read_photos_sort(state.ascending, state.sort_by, ascending, sort_by);
}

void SavedSearchPage::set_config_photos_sort(bool ascending, MediaPageSortBy sort_by) {
  ConfigFacade::get_instance()->set_library_photos_sort(ascending, static_cast<int>(sort_by));
}

void SavedSearchPage::init_collect_ui_filenames(std::vector<std::string>& files) {
  CollectionPage::init_collect_ui_filenames(files);
  files.push_back("savedsearch.ui");
}

void SavedSearchPage::init_collect_action_entries(std::vector<ActionEntry>& entries) {
  CollectionPage::init_collect_action_entries(entries);
  // The names must match those in update_actions. The handlers capture the page, so they must not
  // run after it is gone.
  entries.push_back(
      {"RenameSearch", "", "", "", "", [this] { SidebarRenaming::get().rename_search(*search_); }});
  entries.push_back({"EditSearch", "", "", "", "", [this] { on_edit_search(); }});
  entries.push_back({"DeleteSearch", "", "", "", "", [this] { on_delete_search(); }});
}

void SavedSearchPage::update_actions(int selected_count, int count) {
  // The counts are not consulted for these three, because they act on the search rather than on
  // selected media; the base class gets the counts for its own actions.
  set_action_details("RenameSearch", std::string(_("Re_name...")), std::nullopt, true);
  set_action_details("EditSearch", std::string(_("_Edit...")), std::nullopt, true);
  set_action_details("DeleteSearch", std::string(_("_Delete")), std::nullopt, true);
  CollectionPage::update_actions(selected_count, count);
}

void SavedSearchPage::on_edit_search() {
  SavedSearchDialog dialog(search_);
  dialog.show();
}

void SavedSearchPage::on_delete_search() {
  // Nothing happens unless the user confirms; the deletion then goes through the command manager
  // instead of being done here.
  if (Dialogs::confirm_delete_saved_search(*search_))
    AppWindow::get_command_manager()->execute(std::make_shared<DeleteSavedSearchCommand>(search_));
}
