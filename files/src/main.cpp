#include <glib/gi18n-lib.h>
#include <gtk/gtk.h>

#include <unistd.h>

#include <climits>
#include <clocale>
#include <string>

#include "common/gtk/defunct-accessible-states.h"
#include "common/gtk/without-gl-probe.h"
#include "files/src/application.h"

namespace {

// Run from the build tree, the program reads the schemas compiled there; installed, the system's.
void use_build_schemas() {
  char exe[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return;
  const std::string path(exe, size_t(n)), build = HALCYRA_BUILD_DIR "/";
  if (path.compare(0, build.size(), build) == 0) g_setenv("GSETTINGS_SCHEMA_DIR", HALCYRA_SCHEMA_DIR, FALSE);
}

}  // namespace

int main(int argc, char** argv) {
  Halcyra::Gtk::mend_defunct_accessible_states();
  Halcyra::Gtk::mend_key_listener_removal();
  use_build_schemas();
  std::setlocale(LC_ALL, "");
  textdomain("halcyra-files");
  g_set_application_name("halcyra-files");
  g_set_prgname("halcyra-files");
  {
    // The toolkit reads its settings once, here, before the application parses its options.
    const Halcyra::Gtk::WithoutGlProbe without_gl;
    gtk_parse_args(nullptr, nullptr);
  }
  auto application = Vindle::Application::create();
  return application->run(argc, argv);
}
