#include "apps/photobooth/src/flarn-application.h"

#include <clutter-gst/clutter-gst.h>
#include <clutter-gtk/clutter-gtk.h>
#include <glib/gi18n-lib.h>

#include <clocale>

#include "common/log.h"

namespace Flarn {

Application::Application(DeviceFinder finder)
    : Obsidra::Application("org.halcyra.flarn", Gio::APPLICATION_FLAGS_NONE), finder_(std::move(finder)) {
  std::setlocale(LC_ALL, "");
  build_data_dir = "/usr/share/flarn-photobooth";
  build_pkg_data_dir = "/usr/share/flarn-photobooth/flarn-photobooth";
  app_description = "The orvane Camera Viewer.";
  build_version = "0.3.0.1";
  build_release_name = "Release";
  build_version_info = "Release";
  program_name = _("Camera");
  exec_name = "flarn-photobooth";
  app_years = "2011-2016";
  app_icon = "accessories-camera";
  app_launcher = "flarn-photobooth.desktop";
  about_authors = {"Halcyra Developers", "Flarn Contributors"};
  about_artists = {"Halcyra Designers", "Flarn Artists"};
  about_translators = _("translator-credits");
  about_license_type = 3;
  // The project, bug, help and translation pages are left to the deployment.
}

Application::~Application() = default;

Glib::RefPtr<Application> Application::create(DeviceFinder finder) {
  return Glib::RefPtr<Application>(new Application(std::move(finder)));
}

void Application::on_activate() {
  if (main_window_) {
    main_window_->present();
    return;
  }
  main_window_ = std::make_unique<MainWindow>(finder_);
  add_window(*main_window_);
  main_window_->show_all();
  window_made_.emit(*main_window_);
}

int Application::main(int argc, char** argv) {
  // The camera page needs Clutter on GTK's display before any widget exists; without it (no display,
  // no GL) there is nothing to show. clutter-gst's own result is not checked.
  if (gtk_clutter_init(&argc, &argv) != CLUTTER_INIT_SUCCESS) {
    Halcyra::Log::write_error_line(__FILE__, __LINE__, "Cannot initialise Clutter on the display.");
    return 1;
  }
  (void)clutter_gst_init(&argc, &argv);
  auto app = create();
  return app->run(argc, argv);
}

}  // namespace Flarn
