// The preferences window on the display, driven as a user would: its switches and their names, the RAW
// developer, the library folder, the Close button and the window manager's close, read back from the
// settings.
#include <gtest/gtest.h>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>

#include "photos/config/config-facade.h"
#include "photos/formats/raw-support.h"
#include "photos/main/app-dirs.h"
#include "photos/preferences/preferences-dialog.h"
#include "tests/support/gtk-input.h"
#include "tests/support/main-loop.h"
#include "tests/support/test-env.h"

namespace {

class PreferencesDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Halcyra::Test::init_gtk();
    config = ConfigFacade::get_instance();
    library = Halcyra::Test::make_temp_subdir("library");
    other = Halcyra::Test::make_temp_subdir("elsewhere");
    AppDirs::set_import_dir(library);
  }
  void TearDown() override { PreferencesDialog::internal_reset(); }

  PreferencesDialog& open() {
    PreferencesDialog::show();
    PreferencesDialog& dialog = *PreferencesDialog::get_instance();
    EXPECT_TRUE(Halcyra::Test::run_until([&] { return dialog.get_dialog().get_mapped(); }, 10000));
    Halcyra::Test::drain_main_loop();
    return dialog;
  }
  // A click in the middle of the widget, on the input window it takes its clicks on, as the X
  // server delivers it.
  static void click(Gtk::Widget& widget) {
    GdkWindow* target = nullptr;
    GList* children = gdk_window_get_children(widget.get_window()->gobj());
    for (GList* c = children; c && !target; c = c->next) {
      gpointer owner = nullptr;
      gdk_window_get_user_data(GDK_WINDOW(c->data), &owner);
      if (owner == widget.gobj()) target = GDK_WINDOW(c->data);
    }
    g_list_free(children);
    ASSERT_TRUE(target);
    const double x = gdk_window_get_width(target) / 2.0, y = gdk_window_get_height(target) / 2.0;
    Halcyra::Test::send_button(target, GDK_BUTTON_PRESS, x, y, 1);
    Halcyra::Test::send_button(target, GDK_BUTTON_RELEASE, x, y, 1);
    Halcyra::Test::drain_main_loop();
  }
  // A switch toggled from the keyboard: focused, then the space bar. It slides over before it
  // changes its state.
  static void toggle(PreferencesDialog& dialog, Gtk::Switch& control) {
    const bool before = control.get_active();
    control.grab_focus();
    Halcyra::Test::press_key(dialog.get_dialog(), GDK_KEY_space);
    EXPECT_TRUE(Halcyra::Test::run_until([&] { return control.get_active() != before; }, 10000));
  }
  // The window manager's close.
  static void close_by_window_manager(PreferencesDialog& dialog) {
    GdkEvent* event = gdk_event_new(GDK_DELETE);
    event->any.window = GDK_WINDOW(g_object_ref(dialog.get_dialog().get_window()->gobj()));
    event->any.send_event = TRUE;
    gtk_main_do_event(event);
    gdk_event_free(event);
    Halcyra::Test::drain_main_loop();
  }
  // What the folder button does when the user picks a folder in it.
  static void pick_folder(PreferencesDialog& dialog, const std::string& folder) {
    dialog.get_library_dir_button()->set_current_folder(folder);
    dialog.get_library_dir_button()->select_filename(folder);
    Halcyra::Test::run_until([&] { return dialog.get_library_dir_button()->get_filename() == folder; }, 5000);
    g_signal_emit_by_name(dialog.get_library_dir_button()->gobj(), "file-set");
  }

  std::shared_ptr<ConfigFacade> config;
  std::string library, other;
};

TEST_F(PreferencesDialogTest, EachSwitchIsStoredAsItIsFlippedAndFollowsTheSettings) {
  config->set_use_lowercase_filenames(false);
  config->set_auto_import_from_library(false);
  config->set_commit_metadata_to_masters(false);
  PreferencesDialog& dialog = open();
  struct Case {
    const char* id;
    const char* name;
    bool (ConfigFacade::*get)();
  };
  const Case cases[] = {
      {"autoimport", "Watch library directory for new files", &ConfigFacade::get_auto_import_from_library},
      {"write_metadata", "Write metadata to files", &ConfigFacade::get_commit_metadata_to_masters},
      {"lowercase", "Rename imported files to lowercase", &ConfigFacade::get_use_lowercase_filenames},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    Gtk::Switch* control = dialog.get_switch(c.id);
    ASSERT_TRUE(control);
    EXPECT_EQ(control->get_accessible()->get_name(), c.name);
    EXPECT_FALSE(control->get_active());
    toggle(dialog, *control);
    EXPECT_TRUE(((*config).*c.get)()) << "stored before the window closes";
  }

  // A setting changed elsewhere while the window is open shows at once.
  config->set_commit_metadata_to_masters(false);
  Halcyra::Test::drain_main_loop();
  EXPECT_FALSE(dialog.get_switch("write_metadata")->get_active());
  close_by_window_manager(dialog);
  EXPECT_FALSE(dialog.get_dialog().get_visible());
  EXPECT_FALSE(config->get_commit_metadata_to_masters()) << "closing stores nothing of its own";

  // Opened again: the same window, every switch read again.
  config->set_use_lowercase_filenames(false);
  config->set_auto_import_from_library(false);
  EXPECT_EQ(&open(), &dialog);
  EXPECT_FALSE(dialog.get_lowercase_switch()->get_active());
  EXPECT_FALSE(dialog.get_switch("autoimport")->get_active());
  click(dialog.get_close_button());
  EXPECT_FALSE(dialog.get_dialog().get_visible());
  EXPECT_FALSE(config->get_auto_import_from_library());
}

TEST_F(PreferencesDialogTest, TheLibraryFolderChangesOnlyWhenTheUserPicksOne) {
  PreferencesDialog& dialog = open();
  ASSERT_TRUE(Halcyra::Test::run_until(
      [&] { return dialog.get_library_dir_button()->get_current_folder() == library; }, 5000));

  // Browsing to another folder and closing keeps the library where it was, however often the
  // window is opened.
  for (int round = 0; round < 3; ++round) {
    dialog.get_library_dir_button()->set_current_folder(other);
    Halcyra::Test::run_until([&] { return dialog.get_library_dir_button()->get_current_folder() == other; }, 5000);
    close_by_window_manager(dialog);
    EXPECT_EQ(AppDirs::get_import_dir()->get_path(), library) << round;
    open();
  }

  // A folder the user picks becomes the library folder on close, and shows at the next opening.
  pick_folder(dialog, other);
  EXPECT_EQ(AppDirs::get_import_dir()->get_path(), library);
  click(dialog.get_close_button());
  EXPECT_EQ(AppDirs::get_import_dir()->get_path(), other);
  open();
  EXPECT_TRUE(
      Halcyra::Test::run_until([&] { return dialog.get_library_dir_button()->get_current_folder() == other; }, 5000));
  // Once stored, the pick is spent: a later change of the setting elsewhere is not undone on close.
  AppDirs::set_import_dir(library);
  close_by_window_manager(dialog);
  EXPECT_EQ(AppDirs::get_import_dir()->get_path(), library);
}

TEST_F(PreferencesDialogTest, TheRawDeveloperChoiceIsStoredWhenTouched) {
  config->set_default_raw_developer(RawDeveloper::EMBEDDED);
  PreferencesDialog& dialog = open();
  Gtk::ComboBoxText* combo = dialog.get_raw_developer_combo();
  ASSERT_TRUE(combo);
  EXPECT_EQ(combo->get_active_text(), "Lumbra");
  close_by_window_manager(dialog);
  EXPECT_EQ(config->get_default_raw_developer(), RawDeveloper::EMBEDDED);

  open();
  combo->set_active(0);
  EXPECT_EQ(combo->get_active_text(), "Camera");
  EXPECT_EQ(config->get_default_raw_developer(), RawDeveloper::CAMERA);
  combo->set_active(1);
  EXPECT_EQ(config->get_default_raw_developer(), RawDeveloper::LUMBRA);
}

}  // namespace

namespace {

// Without modules the Plugins page still holds the list, with the About button insensitive.
TEST_F(PreferencesDialogTest, ThePluginsPageHoldsThePluginList) {
  PreferencesDialog& dialog = open();
  Plugins::ManifestWidgetMediator& mediator = dialog.get_plugins_mediator();
  ASSERT_NE(mediator.get_widget(), nullptr);
  EXPECT_TRUE(mediator.get_list_view().is_ancestor(dialog.get_dialog()));
  ASSERT_NE(mediator.get_about_button(), nullptr);
  EXPECT_FALSE(mediator.get_about_button()->get_sensitive());
}

}  // namespace
