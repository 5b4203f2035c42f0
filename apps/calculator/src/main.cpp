/*
 * Runs mend_key_listener_removal before the application starts, then returns the application's
 * exit status.
 */
#include "apps/calculator/src/halcyra-calculator-app.h"
#include "common/gtk/defunct-accessible-states.h"

int main(int argc, char** argv) {
  Halcyra::Gtk::mend_key_listener_removal();
  return Halcyra::Calculator::main(argc, argv);
}
