#include "mail/client/components/main-window.h"

#include <glib/gi18n-lib.h>

#include "mail/client/application/application.h"
#include "mail/client/application/configuration.h"

MainWindow::MainWindow(Mirel::Application& application)
    : application_(application) {
  application.add_window(*this);
  set_title(_("Mail"));
  set_icon_name("internet-mail");
  if (const auto& config = application.get_config())
    set_default_size(config->get_window_width(), config->get_window_height());
}

MainWindow::~MainWindow() = default;

bool MainWindow::on_delete_event(GdkEventAny*) {
  application_.exit(0);
  return true;
}
