#include <glib.h>
#include <gtk/gtk.h>

#include "common/gtk/defunct-accessible-states.h"
#include "common/gtk/without-gl-probe.h"
#include "mail/client/application/application.h"

int main(int argc, char** argv) {
  Halcyra::Gtk::mend_defunct_accessible_states();
  Halcyra::Gtk::mend_key_listener_removal();
  g_setenv("G_TLS_GNUTLS_PRIORITY", "NORMAL:%COMPAT:%LATEST_RECORD_VERSION:!VERS-SSL3.0", FALSE);
  // The message views are as tall as their documents, inside the viewer's scroller: the web engine's
  // composited drawing paints only a window's height of such a view, and against its bottom. Set
  // here, before any thread starts or the engine reads it.
  g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", FALSE);
  {
    // The toolkit reads its settings once, here, before the application starts it up: nothing in the
    // window draws with GL, and the probe loaded the GL driver on the main thread.
    const Halcyra::Gtk::WithoutGlProbe without_gl;
    gtk_parse_args(nullptr, nullptr);
  }
  // Before the application, whose toolkit needs a display.
  if (const auto answered = Mirel::Application::answer_alone(argv)) return *answered;
  auto app = Mirel::Application::create();
  const int status = app->run(argc, argv);
  return app->get_exit_status(status);
}
