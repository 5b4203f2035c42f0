#pragma once
// The library window in this process over a real library of real files, with the helpers its tests
// share: selecting sidebar entries and tiles, pressing buttons from the keyboard, answering the
// questions the window asks, and reading the undo history.
#include <gtkmm/button.h>
#include <gtkmm/toolbar.h>

#include <list>

#include "photos/commands/command-manager.h"
#include "photos/config/config-facade.h"
#include "photos/dialogs/tests/answer-dialog.h"
#include "photos/library-photo/tests/library-fixture.h"
#include "photos/library/library-joins.h"
#include "photos/library/library-window.h"
#include "photos/main/app-dirs.h"
#include "photos/pages/page.h"
#include "photos/pages/collection/library-navigation.h"
#include "photos/preferences/preferences-dialog.h"
#include "tests/support/gtk-input.h"
#include "tests/support/main-loop.h"

namespace LibraryWindowTest {

class Window : public LibraryTest::Library {
 protected:
  void SetUp() override {
    LibraryTest::Library::SetUp();
    Halcyra::Test::init_gtk();
    AppDirs::init(std::string(PHOTOS_DATA_DIR) + "/halcyra-photos");
    ConfigFacade::get_instance()->set_display_metadata_sidebar(true);
    LibraryJoins::install();
  }
  void TearDown() override {
    PreferencesDialog::internal_reset();
    window.reset();
    LibraryNavigation::get() = LibraryNavigation();
    LibraryTest::Library::TearDown();
    ConfigFacade::internal_reset();
  }

  void open() {
    load();
    window = std::make_unique<LibraryWindow>();
    window->set_default_size(1200, 800);
    window->show_all();
    ASSERT_TRUE(Halcyra::Test::run_until([&] { return window->get_mapped(); }, 10000));
    Halcyra::Test::drain_main_loop();
  }

  // The library photo of that name, found among those the library holds now.
  std::shared_ptr<LibraryPhoto> photo_named(const std::string& name) {
    for (const auto& object : photos->get_all())
      if (auto p = std::dynamic_pointer_cast<LibraryPhoto>(object); p && p->get_name() == name) return p;
    return nullptr;
  }

  // The entry chosen in the sidebar as the keyboard chooses it.
  void choose(SidebarEntry& entry) {
    window->get_sidebar_tree().place_cursor(entry, false);
    Halcyra::Test::drain_main_loop();
  }
  bool in_sidebar(SidebarEntry& entry) {
    for (const auto& top : window->get_sidebar_tree().get_row_entries())
      for (const auto& e : window->get_sidebar_tree().get_row_entries(top.get()))
        if (e.get() == &entry) return true;
    return false;
  }

  // The names of the page's tiles, sorted.
  static std::vector<std::string> titles(Page& page) {
    std::vector<std::string> names;
    for (const auto& object : page.get_view()->get_all())
      names.push_back(std::static_pointer_cast<DataView>(object)->get_source()->get_name());
    std::sort(names.begin(), names.end());
    return names;
  }
  void select_all(Page& page) {
    page.get_view()->select_all();
    Halcyra::Test::drain_main_loop();
  }
  void select(Page& page, const std::shared_ptr<DataSource>& source) {
    page.get_view()->unselect_all();
    page.get_view()->select_marked(*page.get_view()->mark(page.get_view()->get_view_for_source(*source)));
    Halcyra::Test::drain_main_loop();
  }

  // The toolbar button with that label, or null.
  Gtk::Button* toolbar_button(const std::string& label) {
    Gtk::Toolbar* toolbar = window->get_current_page()->get_toolbar();
    if (!toolbar) return nullptr;
    for (Gtk::Widget* item : toolbar->get_children())
      if (auto* container = dynamic_cast<Gtk::Container*>(item))
        for (Gtk::Widget* child : container->get_children())
          if (auto* button = dynamic_cast<Gtk::Button*>(child); button && button->get_label() == label) return button;
    return nullptr;
  }
  // A click in the middle of the button, as the X server delivers it.
  void press(Gtk::Button& button) {
    Halcyra::Test::drain_main_loop();
    GdkWindow* input = gtk_button_get_event_window(button.gobj());
    ASSERT_TRUE(input) << button.get_label() << " is not on screen " << button.get_visible() << button.get_parent()->get_mapped() << button.get_parent()->get_parent()->get_mapped()<< button.get_parent()->get_parent()->get_allocated_width() << " " << (void*)button.get_parent()->get_parent() << " " << (void*) window->get_current_page()->get_toolbar() << " " << button.get_parent()->get_parent()->get_parent()->get_mapped();
    const double x = button.get_allocated_width() / 2.0, y = button.get_allocated_height() / 2.0;
    Halcyra::Test::send_button(input, GDK_BUTTON_PRESS, x, y, 1);
    Halcyra::Test::send_button(input, GDK_BUTTON_RELEASE, x, y, 1);
    Halcyra::Test::drain_main_loop();
  }
  // Arms the answer of the next question.
  PhotosDialogsTest::Shown& answer_next(const std::string& label) {
    shown.emplace_back();
    PhotosDialogsTest::answer_when_shown(shown.back(), label);
    return shown.back();
  }

  // The undo history's names from the oldest, as undo walks it back (and redo restores it).
  std::vector<std::string> history() {
    auto manager = AppWindow::get_command_manager();
    std::vector<std::string> names;
    while (manager->can_undo()) {
      names.insert(names.begin(), manager->get_undo_description()->get_name());
      manager->undo();
    }
    while (manager->can_redo()) manager->redo();
    // The window shows the result before the user goes on.
    Halcyra::Test::drain_main_loop();
    return names;
  }

  std::unique_ptr<LibraryWindow> window;
  std::list<PhotosDialogsTest::Shown> shown;
};

}  // namespace LibraryWindowTest
