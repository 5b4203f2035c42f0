// The login-autostart entry follows "startup-notifications": set from outside with the desktop's
// settings tool while the program runs, and read back by the preferences dialog.
#include <giomm/filemonitor.h>
#include <glib/gstdio.h>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>
#include <gtest/gtest.h>
#include <gtkmm/switch.h>

#include <chrono>
#include <string>

#include "mail/client/application/autostart-manager.h"
#include "mail/client/dialogs/dialog-run.h"
#include "mail/client/dialogs/preferences-dialog.h"
#include "mail/client/tests/window-map-watch.h"
#include "tests/support/gtk-input.h"
#include "tests/support/main-loop.h"
#include "tests/support/process.h"
#include "tests/support/test-env.h"

namespace {

using namespace std::chrono_literals;
using Halcyra::Test::run_until;

// Computed at each call from the user's configuration folder, so it has to lead to the same place
// the program under test writes to. The autostart folder itself may not exist yet.
std::string startup_file() {
  return Glib::build_filename(Glib::get_user_config_dir(), "autostart", "halcyra-mail-autostart.desktop");
}
// True for folders as well as files; the cases use it for both.
bool exists(const std::string& path) { return Glib::file_test(path, Glib::FILE_TEST_EXISTS); }

TEST(MailAutostart, TheSettingFromOutsideCreatesAndRemovesTheEntry) {
  MailClientTest::WindowMapWatch windows;
  ASSERT_TRUE(windows.ok()) << "no display";
  const std::string output = Glib::build_filename(Halcyra::Test::temp_dir(), "mail-output.txt");
  Halcyra::Test::ChildProcess::Options options;
  // The program's output goes to a file so that a failed wait can print it.
  options.output_path = output;
  // The keyfile backend keeps the settings in a file that both processes watch. The settings tool
  // below must run with the same backend, or its change would not reach the program.
  options.env = {"GSETTINGS_BACKEND=keyfile"};
  Halcyra::Test::ChildProcess program({MAIL_PROGRAM}, options);
  ASSERT_TRUE(windows.wait_for_mapped("Mail", 60s));
  // Checked once the window is up, so an entry found later can only come from the setting.
  ASSERT_FALSE(exists(startup_file()));
  // The change events of the folder that appears wake the waits below.
  std::vector<Glib::RefPtr<Gio::FileMonitor>> monitors;
  // The monitors stay in the vector to the end of the case, because a released monitor reports
  // nothing more.
  monitors.push_back(Gio::File::create_for_path(Glib::get_user_config_dir())->monitor_directory());
  auto gsettings = [](const char* value) {
    Halcyra::Test::run_checked({"env", "GSETTINGS_BACKEND=keyfile", "gsettings", "set", "org.halcyra.mail",
                                "startup-notifications", value});
  };
  gsettings("true");
  ASSERT_TRUE(run_until([&] { return exists(startup_file()); }, 30000)) << Glib::file_get_contents(output);
  // Possible only now that the folder exists. The monitor on its parent does not report changes to
  // files inside it.
  monitors.push_back(Gio::File::create_for_path(Glib::path_get_dirname(startup_file()))->monitor_directory());
  // The copy is whole once it holds the entry's last line.
  std::string entry;
  EXPECT_TRUE(run_until([&] {
    // Reading a missing file throws, so its presence is tested first. The text is kept outside the
    // lambda for the failure message.
    entry = exists(startup_file()) ? Glib::file_get_contents(startup_file()) : std::string();
    return entry.find("X-GNOME-Autostart-enabled=true") != std::string::npos;
  }, 30000)) << entry;
  EXPECT_NE(entry.find("Exec=halcyra-mail --hidden"), std::string::npos) << entry;
  gsettings("false");
  ASSERT_TRUE(run_until([&] { return !exists(startup_file()); }, 30000));
  windows.request_close();
  EXPECT_TRUE(program.wait_for_exit(10s));
}

class AutostartInProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    settings = Gio::Settings::create("org.halcyra.mail");
    source = Glib::build_filename(Halcyra::Test::temp_dir(), "source.desktop");
    // A small entry of its own takes the place of the installed one, so these cases do not depend
    // on an installation.
    Glib::file_set_contents(source, "[Desktop Entry]\nType=Application\nName=Mail\nExec=halcyra-mail --hidden\n");
  }
  Glib::RefPtr<Gio::Settings> settings;
  std::string source;
};

TEST_F(AutostartInProcess, OnMakesTheFolderAndCopiesOnceOffRemoves) {
  AutostartManager manager(settings, Gio::File::create_for_path(source));
  // The folder must be missing at the start, or the case would not show that the manager makes it.
  ASSERT_FALSE(exists(Glib::path_get_dirname(startup_file())));
  settings->set_boolean("startup-notifications", true);
  // No loop turn lies between the change and this check: the manager has to act within the
  // settings' change signal.
  ASSERT_TRUE(exists(startup_file()));
  // A second "on" finds the file and leaves it as it is.
  Glib::file_set_contents(startup_file(), "edited");
  settings->set_boolean("startup-notifications", false);
  settings->set_boolean("startup-notifications", true);
  // Switching off removed the edited copy and switching on copied the source again, so the edit is
  // gone.
  EXPECT_NE(Glib::file_get_contents(startup_file()), "edited");
  // Called with the copy already in place; the removal below has to work after it all the same.
  manager.create_startup_file();
  settings->set_boolean("startup-notifications", false);
  EXPECT_FALSE(exists(startup_file()));
}

TEST_F(AutostartInProcess, WithoutAnInstalledEntryNothingIsCreated) {
  // A null file means that there is no entry to copy. The setting can still be switched on,
  // without a failure and without a file.
  AutostartManager manager(settings, {});
  settings->set_boolean("startup-notifications", true);
  EXPECT_FALSE(exists(startup_file()));
}

// The preferences show the file's presence: an entry removed by hand turns the switch off.
TEST_F(AutostartInProcess, ThePreferencesReadTheEntryBackIntoTheSwitch) {
  Halcyra::Test::init_gtk();
  AutostartManager manager(settings, Gio::File::create_for_path(source));
  settings->set_boolean("startup-notifications", true);
  ASSERT_TRUE(exists(startup_file()));
  // Removed behind the manager's back: the setting still says true while the file is gone, which
  // is the mismatch the dialog has to resolve.
  g_unlink(startup_file().c_str());
  Gtk::Window parent;
  PreferencesDialog dialog(parent, settings, manager);
  // Starts as true, so the check at the end also fails if the answerer is not called at all.
  bool shown_on = true;
  Dialogs::set_answerer_for_testing([&](Gtk::Dialog& d) {
    shown_on = dialog.get_switch("startup-notifications")->get_active();
    // A switch flipped takes effect at once, with the dialog still open.
    dialog.get_switch("folder-list-pane-horizontal")->set_active(!settings->get_boolean("folder-list-pane-horizontal"));
    d.response(Gtk::RESPONSE_CLOSE);
  });
  // Read before the dialog runs, because the answerer flips this setting.
  const bool horizontal = settings->get_boolean("folder-list-pane-horizontal");
  Halcyra::Test::run_task(dialog.run_async());
  // The answerer holds references to locals of this case and must be taken out before they go.
  Dialogs::set_answerer_for_testing(nullptr);
  EXPECT_FALSE(shown_on);
  // Opening the dialog also corrected the stored setting, not only the switch.
  EXPECT_FALSE(settings->get_boolean("startup-notifications"));
  EXPECT_NE(settings->get_boolean("folder-list-pane-horizontal"), horizontal);
}

}  // namespace
