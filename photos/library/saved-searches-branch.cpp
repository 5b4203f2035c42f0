/*
 * Keeps the sidebar's saved-search rows in step with the saved-search table. The branch first
 * grafts an entry for each search in the table and then follows the table's added and removed
 * signals, with a map keyed by the search's address to find the entry again. Renaming and deleting
 * go out as commands to the window's command manager; the entries change neither the table nor the
 * map themselves.
 */
#include "photos/library/saved-searches-branch.h"

#include <giomm/themedicon.h>
#include <glib/gi18n-lib.h>
#include <gtkmm/menu.h>

#include "common/log.h"
#include "photos/commands/command-manager.h"
#include "photos/commands/tag-commands.h"
#include "photos/dialogs/dialogs.h"
#include "photos/dialogs/saved-search-dialog.h"
#include "photos/library/tags-branch.h"
#include "photos/media/saved-search-table.h"
#include "photos/pages/saved-search/saved-search-page.h"
#include "photos/util/resources.h"
#include "photos/windows/app-window.h"

extern "C" GResource* photos_saved_search_ui_get_resource(void);

namespace {

// Without a command manager the command is dropped silently.
void run(const std::shared_ptr<Command>& command) {
  if (auto manager = AppWindow::get_command_manager()) manager->execute(command);
}

// Two searches compare by name. If either entry is of another kind the addresses decide, which
// gives a consistent order but not a meaningful one.
int compare_entries(SidebarEntry& a, SidebarEntry& b) {
  auto* sa = dynamic_cast<SearchesSidebarEntry*>(&a);
  auto* sb = dynamic_cast<SearchesSidebarEntry*>(&b);
  if (!sa || !sb) return &a == &b ? 0 : (&a < &b ? -1 : 1);
  return SavedSearch::compare_names(*sa->for_saved_search(), *sb->for_saved_search());
}

}  // namespace

SearchesGrouping::SearchesGrouping()
    : SidebarGrouping(_("Smart Albums"), Gio::ThemedIcon::create("playlist-automatic")),
      ui_(Gtk::UIManager::create()) {
  (void)photos_saved_search_ui_get_resource();
  auto group = Gtk::ActionGroup::create("SidebarDefault");
  group->add(Gtk::Action::create("CommonNewSearch", _("New Smart Album…")), [this] { on_new_search(); });
  // The group has to be in the manager before the menu is loaded, because loading builds the menu
  // items at once and looks their actions up by name.
  ui_->insert_action_group(group);
  // The menu belongs to the manager, so menu_ is good only as long as ui_ is held.
  menu_ = load_sidebar_context_menu(ui_, "search_sidebar_context.ui", "/SidebarSearchContextMenu");
}

Gtk::Menu* SearchesGrouping::get_sidebar_context_menu(GdkEventButton*) { return menu_; }

void SearchesGrouping::on_new_search() {
  SavedSearchDialog dialog;
  dialog.show();
}

SidebarIcon SearchesSidebarEntry::get_sidebar_icon() {
  static const SidebarIcon shared = Gio::ThemedIcon::create("playlist-automatic");
  return shared;
}

void SearchesSidebarEntry::rename(const std::string& new_name) {
  // The search's own name is in the table too, so the inner test tells an unchanged name from a
  // clash; neither makes a command.
  if (SavedSearchTable::get_instance()->exists(new_name)) {
    if (new_name != search_->get_name())
      AppWindow::error_message(Resources::rename_search_exists_message(new_name));
    return;
  }
  run(std::make_shared<RenameSavedSearchCommand>(search_, new_name));
}

void SearchesSidebarEntry::destroy_source() {
  if (Dialogs::confirm_delete_saved_search(*search_))
    run(std::make_shared<DeleteSavedSearchCommand>(search_));
}

std::unique_ptr<Page> SearchesSidebarEntry::create_page() {
  return std::make_unique<SavedSearchPage>(search_);
}

SearchesBranch::SearchesBranch()
    : SidebarBranch(std::make_shared<SearchesGrouping>(),
                    SidebarBranchOptions{SidebarBranchOptions::HIDE_IF_EMPTY |
                                         SidebarBranchOptions::AUTO_OPEN_ON_NEW_CHILD |
                                         SidebarBranchOptions::STARTUP_EXPAND_TO_FIRST_CHILD},
                    compare_entries) {
  auto table = SavedSearchTable::get_instance();
  // The fill uses the same method as later announcements, so both keep the map and the tree alike.
  for (const auto& search : table->get_all()) on_saved_search_added(search);
  connections_ += table->signal_search_added().connect([this](const auto& search) {
    HLOG_DEBUG("smart album added");
    on_saved_search_added(search);
  });
  connections_ += table->signal_search_removed().connect([this](const auto& search) {
    HLOG_DEBUG("smart album removed");
    on_saved_search_removed(search);
  });
}

SearchesBranch::~SearchesBranch() = default;

std::shared_ptr<SearchesSidebarEntry> SearchesBranch::get_entry_for_saved_search(
    const SavedSearch& search) const {
  // The key is the object's address: another object with the same name is not found.
  auto found = entry_map_.find(&search);
  return found == entry_map_.end() ? nullptr : found->second;
}

void SearchesBranch::on_saved_search_added(const std::shared_ptr<SavedSearch>& search) {
  // A search announced twice keeps its first entry; a second graft would show two rows, of which
  // the map would know one.
  if (entry_map_.count(search.get())) return;
  auto entry = std::make_shared<SearchesSidebarEntry>(search);
  entry_map_[search.get()] = entry;
  graft(*get_root(), entry);
}

void SearchesBranch::on_saved_search_removed(const std::shared_ptr<SavedSearch>& search) {
  auto found = entry_map_.find(search.get());
  if (found == entry_map_.end()) {
    HLOG_WARNING("A removed saved search had no sidebar entry");
    return;
  }
  // This copy keeps the entry alive: erasing the map's element destroys the pointer that prune
  // would otherwise depend on.
  auto entry = found->second;
  entry_map_.erase(found);
  prune(*entry);
}
