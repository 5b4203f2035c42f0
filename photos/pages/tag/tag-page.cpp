/*
 * Fills a collection page with the media of one tag by mirroring the tag's sources into the page's
 * view, one thumbnail for each. Menu and sidebar actions end in commands run by the command
 * manager, while renaming is handed to the sidebar through hooks shared by the whole program. When
 * the tag itself is altered, the page takes over its new name and rebuilds the action labels that
 * contain it.
 */
#include "photos/pages/tag/tag-page.h"

#include <glib/gi18n-lib.h>

#include <algorithm>

#include "photos/commands/command-manager.h"
#include "photos/commands/tag-commands.h"
#include "photos/config/config-facade.h"
#include "photos/dialogs/dialogs.h"
#include "photos/pages/tag/sidebar-renaming.h"
#include "photos/tags/tag-source-collection.h"
#include "photos/tags/tag.h"
#include "photos/util/resources.h"
#include "photos/windows/app-window.h"

extern "C" GResource* photos_tag_ui_get_resource(void);

SidebarRenaming& SidebarRenaming::get() {
  static SidebarRenaming renaming;
  return renaming;
}

TagPage::TagPage(const std::shared_ptr<Tag>& tag) : CollectionPage(tag->get_name()), tag_(tag) {
  (void)photos_tag_ui_get_resource();
  // The signal reports alterations of all tags, so others are ignored. The labels are rebuilt with
  // the current counts because one of them depends on the selection.
  altered_ = Tag::global()->signal_items_altered().connect([this](const AlterationMap& altered) {
    if (!altered.count(tag_)) return;
    set_page_name(tag_->get_name());
    update_actions(get_view()->get_selected_count(), get_view()->get_count());
  });
  tag_->mirror_sources(*get_view(),
                       [this](const std::shared_ptr<DataSource>& source) -> std::shared_ptr<DataView> {
                         return create_thumbnail(std::dynamic_pointer_cast<MediaSource>(source));
                       });
  init_page_sidebar_menu("/TagsContextMenu");
}

// The mirroring callback uses this page to make thumbnails, so it must stop before the page is
// gone.
TagPage::~TagPage() { get_view()->halt_mirroring(); }

// The clamp works on the integer, before the cast, so a stored number below MIN becomes MIN and
// one above MAX becomes MAX.
void read_photos_sort(bool stored_ascending, int stored_sort_by, bool& ascending, MediaPageSortBy& sort_by) {
  ascending = stored_ascending;
  sort_by = static_cast<MediaPageSortBy>(std::clamp(stored_sort_by, static_cast<int>(MediaPageSortBy::MIN),
                                                    static_cast<int>(MediaPageSortBy::MAX)));
}

// Tag pages have no sort setting of their own: they read and write the one for event photos.
void TagPage::get_config_photos_sort(bool& ascending, MediaPageSortBy& sort_by) {
  const auto state = ConfigFacade::get_instance()->get_event_photos_sort();
  read_photos_sort(state.ascending, state.sort_by, ascending, sort_by);
}

void TagPage::set_config_photos_sort(bool ascending, MediaPageSortBy sort_by) {
  ConfigFacade::get_instance()->set_event_photos_sort(ascending, static_cast<int>(sort_by));
}

void TagPage::init_collect_ui_filenames(std::vector<std::string>& files) {
  CollectionPage::init_collect_ui_filenames(files);
  files.push_back("tags.ui");
}

void TagPage::init_collect_action_entries(std::vector<ActionEntry>& entries) {
  CollectionPage::init_collect_action_entries(entries);
  auto rename = [this] { SidebarRenaming::get().rename_tag(*tag_); };
  entries.push_back({"DeleteTag", "", "", "", "", [this] { on_delete_tag(); }});
  entries.push_back({"RenameTag", "", "", "", "", rename});
  entries.push_back({"RemoveTagFromPhotos", "", "", "", "", [this] { on_remove_tag_from_photos(); }});
  entries.push_back({"DeleteTagSidebar", "", _("_Delete"), "", "", [this] { on_delete_tag(); }});
  entries.push_back({"RenameTagSidebar", "", _("_Rename..."), "", "", rename});
  entries.push_back({"NewChildTagSidebar", "", _("_New"), "", "", [this] { on_new_child_tag(); }});
}

void TagPage::update_actions(int selected_count, int count) {
  const std::string name = tag_->get_user_visible_name();
  set_action_details("DeleteTag", Resources::delete_tag_menu(name), std::nullopt, true);
  set_action_details("RenameTag", Resources::rename_tag_menu(name), std::nullopt, true);
  // Only this action depends on the selection; deleting and renaming concern the tag itself and
  // stay enabled.
  set_action_details("RemoveTagFromPhotos", Resources::untag_photos_menu(name, selected_count), std::nullopt,
                     selected_count > 0);
  CollectionPage::update_actions(selected_count, count);
}

void TagPage::on_delete_tag() {
  if (Dialogs::confirm_delete_tag(*tag_))
    AppWindow::get_command_manager()->execute(std::make_shared<DeleteTagCommand>(*tag_));
}

// The child is asked for only after the command has run, since running it creates the tag. Its
// sidebar entry then opens for renaming.
void TagPage::on_new_child_tag() {
  auto command = std::make_shared<NewChildTagCommand>(*tag_);
  AppWindow::get_command_manager()->execute(command);
  SidebarRenaming::get().rename_tag(*command->get_created_child());
}

void TagPage::on_remove_tag_from_photos() {
  const int selected = get_view()->get_selected_count();
  if (selected == 0) return;
  MediaSourceList media;
  // Selected sources that are not media are left out of the command's list.
  for (const auto& source : get_view()->get_selected_sources())
    if (auto m = std::dynamic_pointer_cast<MediaSource>(source)) media.push_back(m);
  if (auto manager = get_command_manager())
    manager->execute(std::make_shared<TagUntagPhotosCommand>(*tag_, media, selected, false));
}
