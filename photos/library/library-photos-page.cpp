#include "photos/library/library-photos-page.h"

#include <glib/gi18n-lib.h>

LibraryPhotosPage::LibraryPhotosPage() : Page(_("Photos")) { init_toolbar("/CollectionToolbar"); }

void LibraryPhotosPage::init_collect_ui_filenames(std::vector<std::string>& files) {
  files.push_back("collection.ui");
}

void LibraryPhotosPage::init_collect_injection_groups(InjectionGroups& groups) {
  auto view = std::make_shared<InjectionGroup>("/MediaViewMenu/ViewExtrasFullscreenSlideshowPlaceholder");
  view->add_menu_item("Fullscreen", "CommonFullscreen");
  groups.push_back(view);
}

Gtk::Menu* LibraryPhotosPage::get_page_context_menu() {
  return dynamic_cast<Gtk::Menu*>(get_page_ui_widget("/CollectionContextMenu"));
}

bool LibraryPhotosPage::on_context_keypress() { return popup_context_menu(get_page_context_menu(), nullptr); }
