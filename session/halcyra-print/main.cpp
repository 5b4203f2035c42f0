/*
 * Prints the text file named on the command line through the print dialog; failing to read it
 * exits with 1, while an error thrown by the print run is logged and still exits with 0.
 */
#include <gtkmm/main.h>

#include "common/log.h"
#include "custom-operation.h"
#include "session/session-log.h"

int main(int argc, char** argv) {
  Halcyra::Session::install_log_writer();
  Gtk::Main kit(argc, argv);
  // Never shown: only the print dialog's parent.
  Gtk::Window window;
  Glib::RefPtr<CustomOperation> operation;
  try {
    operation = CustomOperation::create(std::vector<std::string>(argv, argv + argc), window);
  } catch (const Glib::Error& error) {
    SESSION_LOG_ERROR(error.what().raw());
    return 1;
  }
  try {
    operation->run(Gtk::PRINT_OPERATION_ACTION_PRINT_DIALOG, window);
  } catch (const Glib::Error& error) {
    HLOG_CRITICAL("%s", error.what().c_str());
  }
  return 0;
}
