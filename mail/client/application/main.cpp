#include <glib.h>

#include "common/gtk/defunct-accessible-states.h"
#include "mail/client/application/application.h"

int main(int argc, char** argv) {
  Halcyra::Gtk::mend_defunct_accessible_states();
  g_setenv("G_TLS_GNUTLS_PRIORITY", "NORMAL:%COMPAT:%LATEST_RECORD_VERSION:!VERS-SSL3.0", FALSE);
  auto app = Mirel::Application::create();
  const int status = app->run(argc, argv);
  return app->get_exit_status(status);
}
