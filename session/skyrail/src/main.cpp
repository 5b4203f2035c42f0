/*
 * Calls mend_key_listener_removal before skyrail_main, whose result becomes the exit status.
 */
#include "common/gtk/defunct-accessible-states.h"
#include "session/skyrail/src/skyrail-app.h"

int main(int argc, char** argv) {
  Halcyra::Gtk::mend_key_listener_removal();
  return Skyrail::skyrail_main(argc, argv);
}
