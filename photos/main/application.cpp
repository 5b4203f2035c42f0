#include "application.h"

#include <glib/gi18n-lib.h>
#include <gtkmm/aboutdialog.h>
#include <gtkmm/settings.h>
#include <gtkmm/window.h>

#include <cstdlib>

#include "common/log.h"
#include "photos/main/app-window-seam.h"
#include "photos/main/photos-build.h"

namespace {
Glib::RefPtr<Application>& instance() {
  static Glib::RefPtr<Application> app;
  return app;
}

const std::vector<Glib::ustring>& authors() {
  static const std::vector<Glib::ustring> names(std::begin(PhotosBuild::AUTHORS),
                                                std::end(PhotosBuild::AUTHORS));
  return names;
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
  if (instance()) return;
  Glib::RefPtr<Application> app(new Application(direct));
  if (direct) {
    if (auto settings = Gtk::Settings::get_default())
      settings->property_gtk_application_prefer_dark_theme() = true;
  }
  try {
    if (!app->register_application()) throw Glib::Error(G_IO_ERROR, G_IO_ERROR_FAILED, "registration failed");
  } catch (const Glib::Error& error) {
    HLOG_CRITICAL("Unable to register the application: %s", error.what().c_str());
    app->panic();
  }
  if (!direct)
    app->command_line_connection_ =
        app->signal_command_line().connect(sigc::mem_fun(*app.get(), &Application::on_command_line), false);
  app->activate_connection_ =
      app->signal_activate().connect(sigc::mem_fun(*app.get(), &Application::on_activated));
  app->startup_connection_ =
      app->signal_startup().connect(sigc::mem_fun(*app.get(), &Application::on_activated));
  instance() = app;
}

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
  exiting_fired_ = true;
  exiting_.emit(false);
  if (Gtk::Window* window = AppWindowSeam::get_instance()) remove_window(*window);
}

void Application::panic() {
  if (!exiting_fired_) {
    exiting_fired_ = true;
    exiting_.emit(true);
  }
  std::exit(1);
}

bool Application::get_is_remote_instance() const { return const_cast<Application*>(this)->is_remote(); }

void Application::present_primary_instance() { activate(); }

void Application::send_to_primary_instance(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  run(static_cast<int>(args.size()), args.empty() ? nullptr : argv.data());
}

void Application::on_activated() {
  Gtk::Window* window = AppWindowSeam::get_instance();
  if (window && AppWindowSeam::is_library_window() && !direct_) window->present();
}

int Application::on_command_line(const Glib::RefPtr<Gio::ApplicationCommandLine>& command_line) {
  int argc = 0;
  char** argv = command_line->get_arguments(argc);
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
