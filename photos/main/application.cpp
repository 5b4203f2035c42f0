/*
 * Builds the program's one application object, registers it and carries it through a single run of
 * the main loop to shutdown. init() comes first, then start(), which needs a current window in
 * AppWindowSeam; exit() takes that window away so that the loop returns, while panic() ends the
 * process instead. Both share one flag, so "exiting" is emitted at most once. What a second start
 * sends arrives in on_command_line() or on_activated(), which pass it on to the library window.
 */
#include "application.h"

#include <glib/gi18n-lib.h>
#include <glibmm/miscutils.h>
#include <gtkmm/aboutdialog.h>
#include <gtkmm/settings.h>
#include <gtkmm/window.h>

#include <gdk/gdk.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/log.h"
#include "photos/main/app-window-seam.h"
#include "photos/main/photos-build.h"

namespace {
// Empty until init() has succeeded, which is what exists() tests.
Glib::RefPtr<Application>& instance() {
  static Glib::RefPtr<Application> app;
  return app;
}

const std::vector<Glib::ustring>& authors() {
  static const std::vector<Glib::ustring> names(std::begin(PhotosBuild::AUTHORS),
                                                std::end(PhotosBuild::AUTHORS));
  return names;
}

// The theme name the toolkit would pick, read the way it reads it (the X settings over the
// settings.ini files, the user's over the system's), or "" when the user fixed the theme in the
// environment.
std::string toolkit_theme_name() {
  if (g_getenv("GTK_THEME")) return {};
  if (GdkScreen* screen = gdk_screen_get_default()) {
    GValue value = G_VALUE_INIT;
    g_value_init(&value, G_TYPE_STRING);
    std::string name;
    // The setting can be present with a null string, and building a std::string from null is
    // undefined, hence the second test.
    if (gdk_screen_get_setting(screen, "gtk-theme-name", &value) && g_value_get_string(&value))
      name = g_value_get_string(&value);
    g_value_unset(&value);
    if (!name.empty()) return name;
  }
  std::vector<std::string> files{Glib::build_filename(g_get_user_config_dir(), "gtk-3.0", "settings.ini")};
  for (const gchar* const* dir = g_get_system_config_dirs(); *dir; ++dir)
    files.push_back(Glib::build_filename(*dir, "gtk-3.0", "settings.ini"));
  files.push_back("/etc/gtk-3.0/settings.ini");
  // The first file with a non-empty name wins; one that is missing or lacks the key leaves the
  // name null and the search goes on.
  for (const std::string& file : files) {
    GKeyFile* keys = g_key_file_new();
    gchar* name = nullptr;
    if (g_key_file_load_from_file(keys, file.c_str(), G_KEY_FILE_NONE, nullptr))
      name = g_key_file_get_string(keys, "Settings", "gtk-theme-name", nullptr);
    g_key_file_free(keys);
    std::string found = name ? name : "";
    g_free(name);
    if (!found.empty()) return found;
  }
  return "Adwaita";
}

// The toolkit parses its whole theme when it makes its settings, and again when the dark variant is
// asked for afterwards: naming the variant in the environment while they are made parses it once.
// The environment is put back at once, so programs started from here keep the user's theme, and a
// later change of theme keeps the dark variant through the setting.
void prefer_dark_theme() {
  // An empty name means GTK_THEME is already set, so the variable is neither changed nor removed
  // below. Otherwise "Adwaita", for example, becomes "Adwaita:dark".
  const std::string name = toolkit_theme_name();
  if (!name.empty()) g_setenv("GTK_THEME", (name + ":dark").c_str(), true);
  // This call makes the settings, so it has to stay between setting the variable and removing it.
  Glib::RefPtr<Gtk::Settings> settings = Gtk::Settings::get_default();
  if (name.empty()) {
    if (settings) settings->property_gtk_application_prefer_dark_theme() = true;
    return;
  }
  // Reached only when the variable was unset before, so removing it restores the user's
  // environment exactly.
  g_unsetenv("GTK_THEME");
  if (!settings) return;
  // Static because the handler outlives this call and disconnects itself through it, so it acts on
  // the first theme change only.
  static sigc::connection theme_changed;
  theme_changed = settings->property_gtk_theme_name().signal_changed().connect([] {
    theme_changed.disconnect();
    if (auto current = Gtk::Settings::get_default()) current->property_gtk_application_prefer_dark_theme() = true;
  });
}
}  // namespace

Application::Application(bool direct)
    : Obsidra::Application(direct ? DIRECT_ID : LIBRARY_ID,
                           direct ? Gio::APPLICATION_HANDLES_OPEN | Gio::APPLICATION_NON_UNIQUE
                                  : Gio::APPLICATION_HANDLES_OPEN | Gio::APPLICATION_HANDLES_COMMAND_LINE),
      direct_(direct) {
  build_release_name = _("Photos");
  build_version = PhotosBuild::VERSION;
  program_name = direct ? _("Photo Viewer") : build_release_name;
  exec_name = "halcyra-photos";
  app_years = "2014";
  app_icon = direct ? "multimedia-photo-viewer" : "multimedia-photo-manager";
  app_launcher = direct ? "halcyra-photos-viewer.desktop" : "halcyra-photos.desktop";
  main_url = PhotosBuild::HOME_URL;
  bug_url = PhotosBuild::BUG_URL;
  help_url = PhotosBuild::HELP_URL;
  translate_url = PhotosBuild::TRANSLATE_URL;
  about_authors = authors();
  about_translators = _("translator-credits");
  about_license_type = Gtk::LICENSE_LGPL_2_1;
}

void Application::init(bool direct) {
  // A later call changes nothing, even when it asks for the other mode.
  if (instance()) return;
  Glib::RefPtr<Application> app(new Application(direct));
  if (direct) prefer_dark_theme();
  try {
    // A plain false is turned into the same error as a thrown one, so both end in the panic below.
    if (!app->register_application()) throw Glib::Error(G_IO_ERROR, G_IO_ERROR_FAILED, "registration failed");
  } catch (const Glib::Error& error) {
    HLOG_CRITICAL("Unable to register the application: %s", error.what().c_str());
    // Called on the local object, since instance() is still empty here.
    app->panic();
  }
  if (!direct)
    app->command_line_connection_ =
        app->signal_command_line().connect(sigc::mem_fun(*app.get(), &Application::on_command_line), false);
  app->activate_connection_ =
      app->signal_activate().connect(sigc::mem_fun(*app.get(), &Application::on_activated));
  app->startup_connection_ =
      app->signal_startup().connect(sigc::mem_fun(*app.get(), &Application::on_activated));
  // Stored last, so exists() stays false while registration runs.
  instance() = app;
}

// Only asks the main loop to end; the object itself stays in instance().
void Application::terminate() {
  if (instance()) instance()->exit();
}

Glib::RefPtr<Application> Application::get_instance() {
  if (!instance()) HLOG_FATAL("application_get_instance: the application object was not created");
  return instance();
}

bool Application::exists() { return bool(instance()); }

void Application::start() {
  if (running_) return;
  running_ = true;
  // Emitted before the window is fetched, so a handler can still set it.
  starting_.emit();
  Gtk::Window* window = AppWindowSeam::get_instance();
  if (!window) HLOG_FATAL("application_start: no application window");
  // The added window keeps the run going; exit() takes it away again.
  add_window(*window);
  run_return_value_ = run(0, nullptr);
  command_line_connection_.disconnect();
  activate_connection_.disconnect();
  startup_connection_.disconnect();
  running_ = false;
}

void Application::exit() {
  if (exiting_fired_ || !running_) return;
  // Set before emitting, so a handler that calls exit() again returns at once.
  exiting_fired_ = true;
  exiting_.emit(false);
  // Comes after the signal, so handlers still find the window attached to the application.
  if (Gtk::Window* window = AppWindowSeam::get_instance()) remove_window(*window);
}

// Unlike exit(), this works before start() too. A handler that panics in turn finds the flag set
// and goes straight to the process's end.
void Application::panic() {
  if (!exiting_fired_) {
    exiting_fired_ = true;
    exiting_.emit(true);
  }
  std::exit(1);
}

bool Application::get_is_remote_instance() const { return const_cast<Application*>(this)->is_remote(); }

// From a second start the activation travels to the first instance, whose on_activated() raises
// its window.
void Application::present_primary_instance() { activate(); }

void Application::send_to_primary_instance(const std::vector<std::string>& args) {
  // The pointers borrow from `args`, which outlives the run. The closing null is not counted: two
  // arguments make three entries with a count of 2.
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  run(static_cast<int>(args.size()), args.empty() ? nullptr : argv.data());
}

void Application::on_activated() {
  Gtk::Window* window = AppWindowSeam::get_instance();
  // Without a window yet, or in direct mode, an activation does nothing.
  if (window && AppWindowSeam::is_library_window() && !direct_) window->present();
}

int Application::on_command_line(const Glib::RefPtr<Gio::ApplicationCommandLine>& command_line) {
  int argc = 0;
  char** argv = command_line->get_arguments(argc);
  // Each argument is taken as a mount URI, and false marks it as not from start-up. Without a
  // library window they are dropped.
  for (int i = 0; i < argc; ++i)
    if (AppWindowSeam::is_library_window()) AppWindowSeam::mounted_camera_shell_notification(argv[i], false);
  g_strfreev(argv);
  on_activated();
  return 0;
}

unsigned Application::app_inhibit(Gtk::ApplicationInhibitFlags flags, const std::string& reason) {
  Gtk::Window* window = AppWindowSeam::get_instance();
  // The toolkit's inhibit reads the registration's session bus state and crashes without it.
  if (!window || !is_registered()) return 0;
  return inhibit(*window, flags, reason);
}

void Application::app_uninhibit(unsigned cookie) { uninhibit(cookie); }

// Reads the build constants rather than the instance's fields, so it works without init(). The
// mode changes only the program name.
std::unique_ptr<Gtk::AboutDialog> Application::create_about_dialog(bool is_direct) {
  auto dialog = std::make_unique<Gtk::AboutDialog>();
  dialog->set_program_name(is_direct ? _("Photos Viewer") : _("Photos"));
  dialog->set_version(PhotosBuild::VERSION);
  dialog->set_logo_icon_name("multimedia-photo-viewer");
  dialog->set_copyright(_(PhotosBuild::RIGHTS));
  dialog->set_website(PhotosBuild::HOME_URL);
  dialog->set_authors(authors());
  dialog->set_translator_credits(_("translator-credits"));
  dialog->set_license_type(Gtk::LICENSE_LGPL_2_1);
  // The help, translation and issue links have no field of their own in GTK's dialog.
  dialog->add_credit_section(_("Help"), {PhotosBuild::ABOUT_HELP_URL});
  dialog->add_credit_section(_("Translate"), {PhotosBuild::TRANSLATE_URL});
  dialog->add_credit_section(_("Report a problem"), {PhotosBuild::BUG_URL});
  return dialog;
}
