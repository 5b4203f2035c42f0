#include "apps/terminal/src/halcyra-terminal-app.h"
#include "common/gtk/defunct-accessible-states.h"

int main(int argc, char** argv) {
  // Tabs come and go while a screen reader listens.
  Halcyra::Gtk::mend_defunct_accessible_states();
  Halcyra::Gtk::mend_key_listener_removal();
  return Halcyra::Terminal::main(argc, argv);
}
