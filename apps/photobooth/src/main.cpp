#include "apps/photobooth/src/flarn-application.h"
#include "common/gtk/defunct-accessible-states.h"

int main(int argc, char** argv) {
  Halcyra::Gtk::mend_key_listener_removal();
  return Flarn::Application::main(argc, argv);
}
