/*
 * Runs two process-wide set-up calls before CaptiveApplication::main takes over and supplies the
 * exit status.
 */
#include "captive-application.h"
#include "common/gtk/defunct-accessible-states.h"
#include "session/session-log.h"

int main(int argc, char** argv) {
  Halcyra::Session::install_log_writer();
  Halcyra::Gtk::mend_key_listener_removal();
  return CaptiveApplication::main(argc, argv);
}
