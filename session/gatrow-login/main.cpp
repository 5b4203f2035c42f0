#include "captive-application.h"
#include "session/session-log.h"

int main(int argc, char** argv) {
  Halcyra::Session::install_log_writer();
  return CaptiveApplication::main(argc, argv);
}
