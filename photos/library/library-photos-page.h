#pragma once
// The Library's page of all photos, as far as it stands: its view, its toolbar and context menu from
// "collection.ui", with the fullscreen item put into the view menu.
#include "photos/pages/page.h"

class LibraryPhotosPage : public Page {
 public:
  LibraryPhotosPage();

  Gtk::Menu* get_page_context_menu() override;

 protected:
  void init_collect_ui_filenames(std::vector<std::string>& files) override;
  void init_collect_injection_groups(InjectionGroups& groups) override;
  bool on_context_keypress() override;
};
